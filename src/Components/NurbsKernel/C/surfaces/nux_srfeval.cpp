/* Surface point evaluation: bispan search with wrap of closed directions, the
 * tensor-product de Boor engine, the Horner engine of power-form patches,
 * bilinear planar patches and curves on surfaces. */
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

#include <alloca.h>
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

constexpr int kLocalDoubles = 512;
constexpr int kLocalPtrs = 64;
constexpr int kStackBytes = 65536;

/* Scratch of one evaluation: local blocks for ordinary degrees, the stack up
 * to 64 KiB a block, the scratch hooks beyond; given back on return. */
struct Scratch {
    double local[kLocalDoubles];
    double *ptrs_local[kLocalPtrs];
    void *list = nullptr;
    ~Scratch()
    {
        if (list)
            nux_alloca_end(&list);
    }
};

#define NUX_SRF_SCRATCH(sc, type, count, localbuf, localn, out)                                 \
    do {                                                                                        \
        long long n_ = (long long)(count);                                                      \
        if (n_ <= (localn))                                                                     \
            (out) = (localbuf);                                                                 \
        else if (n_ * (long long)sizeof(type) <= kStackBytes)                                   \
            (out) = static_cast<type *>(alloca(sizeof(type) * (size_t)n_));                     \
        else                                                                                    \
            (out) = static_cast<type *>(nux_alloca(&(sc).list, (int)(sizeof(type) * (size_t)n_))); \
    } while (0)

inline int imax(int a, int b) { return a > b ? a : b; }
inline int imin(int a, int b) { return a < b ? a : b; }

/* Size of the work area of one bispan evaluation. */
struct Dims {
    int N;      /* rows and entries of the work grid */
    int stride; /* doubles per grid point */
    int doubles() const { return 4 * N + N * N * stride; }
};

inline Dims dims_of(const NUX_SURFACE *srf, int Ku, int Kv)
{
    const int F = srf->dim + ((srf->ratu || srf->ratv) ? 1 : 0);
    Dims d;
    d.N = imax(imax(srf->mu, srf->mv), imax(Ku, Kv)) + 1;
    d.stride = F > 4 ? F : 4;
    return d;
}

/* Number of outputs of orders (Ku, Kv). */
inline int n_outputs(int Ku, int Kv)
{
    const int J = imax(Ku, Kv);
    int c = 0;
    for (int k = 0; k <= Kv; ++k)
        c += imin(Ku, J - k) + 1;
    return c;
}

/* Work grid: point (i, e) at G + (i * N + e) * stride. */
struct Work {
    double *G;
    int N, stride;
    double *at(int i, int e) const { return G + ((size_t)i * (size_t)N + (size_t)e) * (size_t)stride; }
};

/* Homogeneous partials in W to real ones by the bivariate quotient rule,
 * in increasing total order over the whole output triangle, then into out.
 * DC and KC fix the point size and equal orders at compile time. */
template <class Grid, int DC = 0, int KC = -1>
void srfeval_finish(Grid &W, int Ku_rt, int Kv_rt, int dim_rt, bool rational, double **out)
{
    const int dim = DC ? DC : dim_rt;
    const int Ku = KC >= 0 ? KC : Ku_rt, Kv = KC >= 0 ? KC : Kv_rt;
    const int J = imax(Ku, Kv);
    if (rational) {
        const double inv = 1.0 / W.at(0, 0)[dim];
        for (int t = 0; t <= J; ++t)
            for (int k = imin(t, Kv); k >= 0; --k) {
                const int i = t - k;
                if (i > imin(Ku, J - k))
                    continue;
                double *S = W.at(i, k);
                // Binomials by their multiplicative rows: whole numbers, exact.
                double ca = 1.0;
                for (int a = 0; a <= i; ++a) {
                    double cb = 1.0;
                    for (int b = 0; b <= k; ++b) {
                        const double c = ca * cb * W.at(a, b)[dim];
                        cb = cb * (double)(k - b) / (double)(b + 1);
                        if ((a == 0 && b == 0) || c == 0.0)
                            continue;
                        const double *R = W.at(i - a, k - b);
                        for (int q = 0; q < dim; ++q)
                            S[q] -= c * R[q];
                    }
                    ca = ca * (double)(i - a) / (double)(a + 1);
                }
                for (int q = 0; q < dim; ++q)
                    S[q] *= inv;
            }
    }
    int o = 0;
    for (int k = 0; k <= Kv; ++k)
        for (int i = 0, ni = imin(Ku, J - k); i <= ni; ++i, ++o)
            if (out[o]) {
                const double *S = W.at(i, k);
                for (int q = 0; q < dim; ++q)
                    out[o][q] = S[q];
            }
}

/* Degrees and orders the basis-function path handles; the rest goes to
 * the general engine. */
constexpr int kSrfevalFastDeg = 9;
constexpr int kSrfevalFastOrd = 4;

/* Values and derivatives up to order n of the p + 1 B-spline basis
 * functions of one span at x: L[0 .. 2p-1] are the span's local knots with
 * L[p-1] <= x < L[p]. ders[k][j] is the k-th derivative of function j. Every
 * divisor is a knot difference that covers the span, so none is zero for a
 * span of positive length. */
template <int PC, int NC>
void srfeval_basis(double x, const double *L, int p_rt, int n_rt,
                   double ders[kSrfevalFastOrd + 1][kSrfevalFastDeg + 1])
{
    const int p = PC ? PC : p_rt, n = NC >= 0 ? NC : n_rt;
    // ndu: basis functions of rising degree above the diagonal, the
    // reciprocals of the knot differences below it (one division each).
    double ndu[kSrfevalFastDeg + 1][kSrfevalFastDeg + 1];
    double left[kSrfevalFastDeg + 1], right[kSrfevalFastDeg + 1];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = x - L[p - j];
        right[j] = L[p - 1 + j] - x;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = 1.0 / (right[r + 1] + left[j - r]);
            const double temp = ndu[r][j - 1] * ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= p; ++j)
        ders[0][j] = ndu[j][p];
    // The k-th derivatives take the factor p (p - 1) ... (p - k + 1) as
    // they are stored: scaling the rows afterwards read them back in pairs
    // straddling the single stores just made, and every read stalled.
    double fac[kSrfevalFastOrd + 1];
    fac[0] = 1.0;
    {
        double f = (double)p;
        for (int k = 1; k <= n; ++k) {
            fac[k] = f;
            f *= (double)(p - k);
        }
    }
    double a[2][kSrfevalFastDeg + 1];
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= n; ++k) {
            double d = 0.0;
            const int rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = a[s1][0] * ndu[pk + 1][rk];
                d = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) * ndu[pk + 1][rk + j];
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = -a[s1][k - 1] * ndu[pk + 1][r];
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = d * fac[k];
            const int t = s1;
            s1 = s2;
            s2 = t;
        }
    }
}

/* The basis with the order fixed at compile time for the orders of points,
 * normals and curvatures when the degree is fixed too. */
template <int PC>
void srfeval_basis_n(double x, const double *L, int p, int n,
                     double ders[kSrfevalFastOrd + 1][kSrfevalFastDeg + 1])
{
    if (PC && n == 2)
        srfeval_basis<PC, 2>(x, L, p, n, ders);
    else if (PC && n == 1)
        srfeval_basis<PC, 1>(x, L, p, n, ders);
    else if (PC && n == 0)
        srfeval_basis<PC, 0>(x, L, p, n, ders);
    else
        srfeval_basis<PC, -1>(x, L, p, n, ders);
}

/* Knots of the node's span before and at the node in one direction: m of
 * them, the first knot repeated where the grid starts. */
void srfeval_knots_back(const NUX_SNODE *node, int m, bool in_v, double *L)
{
    const NUX_SNODE *p = node;
    for (int j = 0; j < m; ++j) {
        L[m - 1 - j] = in_v ? *p->v : *p->u;
        const NUX_SNODE *q = in_v ? p->vprev : p->uprev;
        if (q)
            p = q;
    }
}

/* Partials of the basis path, with strides fixed at compile time. */
template <int F> struct SrfevalLocal {
    double h[kSrfevalFastOrd + 1][kSrfevalFastOrd + 1][F];
    double *at(int i, int k) { return h[i][k]; }
    const double *at(int i, int k) const { return h[i][k]; }
};

/* Two values added and multiplied lane by lane: the same roundings as one
 * by one, held in pairs on purpose (left to itself the compiler mixed
 * single and paired stores of one sum, and every read back stalled). */
#if defined(__GNUC__) && (defined(__SSE2__) || defined(__ARM_NEON))
typedef double SrfevalPair __attribute__((vector_size(16)));
inline SrfevalPair srfeval_pair(double a, double b) { return SrfevalPair{a, b}; }
#else
struct SrfevalPair {
    double x[2];
    double operator[](int i) const { return x[i]; }
    SrfevalPair operator*(const SrfevalPair &o) const { return {{x[0] * o.x[0], x[1] * o.x[1]}}; }
    SrfevalPair &operator+=(const SrfevalPair &o)
    {
        x[0] += o.x[0];
        x[1] += o.x[1];
        return *this;
    }
};
inline SrfevalPair srfeval_pair(double a, double b) { return SrfevalPair{{a, b}}; }
#endif

/* The partials of the bispan at srf->node from its basis functions: each
 * control point is read once, summed along u into one row per u order,
 * and the rows along v. F: values per point. False (nothing written) when
 * the bispan is outside what the path handles. */
template <int F, int PC, int QC, int KC>
bool srfeval_fast(double u, double v, int Ku_rt, int Kv_rt, NUX_SURFACE *srf, double **out)
{
    const int p = PC ? PC : srf->mu, q = QC ? QC : srf->mv;
    const int Ku = KC >= 0 ? KC : Ku_rt, Kv = KC >= 0 ? KC : Kv_rt;
    const bool rational = srf->ratu != 0 || srf->ratv != 0;
    const int dim = F - (rational ? 1 : 0);
    if (p > kSrfevalFastDeg || q > kSrfevalFastDeg || Ku > kSrfevalFastOrd || Kv > kSrfevalFastOrd ||
        dim != srf->dim)
        return false;
    const NUX_SNODE *node = srf->node ? srf->node : srf->node0;
    if (!node)
        return false;
    // The bispan's points first, in one walk of its rows: the knots after
    // the node are those of the first row and column, and the sums below
    // then load points without waiting on links.
    double Lu[2 * kSrfevalFastDeg], Lv[2 * kSrfevalFastDeg];
    const double *pts[kSrfevalFastDeg + 1][kSrfevalFastDeg + 1];
    {
        const NUX_SNODE *row = node;
        for (int b = 0; b <= q; ++b, row = row->vnext) {
            if (!row)
                return false;
            if (b > 0)
                Lv[q - 1 + b] = *row->v;
            const NUX_SNODE *n = row;
            for (int a = 0; a <= p; ++a, n = n->unext) {
                if (!n || !n->Pw)
                    return false;
                if (b == 0 && a > 0)
                    Lu[p - 1 + a] = *n->u;
                pts[b][a] = n->Pw;
            }
        }
    }
    srfeval_knots_back(node, p, false, Lu);
    srfeval_knots_back(node, q, true, Lv);
    if (!(Lu[p] - Lu[p - 1] >= NUX_tol_knot2) || !(Lv[q] - Lv[q - 1] >= NUX_tol_knot2))
        return false;
    const int J = imax(Ku, Kv), cu = imin(Ku, p), cv = imin(Kv, q);
    const bool to_hom = rational && srf->ratu != -1 && srf->ratv != -1;
    // Each row's sums along u go straight into the sums along v, in the
    // order of rows and points, in pairs of locals; an odd point size gets
    // a zero lane. A row array in memory made every term wait on a store.
    constexpr int CU = KC >= 0 && PC ? (KC < PC ? KC : PC) : kSrfevalFastOrd;
    constexpr int FP = F + (F & 1), NP = FP / 2;
    double Nu[kSrfevalFastOrd + 1][kSrfevalFastDeg + 1], Nv[kSrfevalFastOrd + 1][kSrfevalFastDeg + 1];
    srfeval_basis_n<PC>(u, Lu, p, cu, Nu);
    srfeval_basis_n<QC>(v, Lv, q, cv, Nv);
    SrfevalPair S2[kSrfevalFastOrd + 1][kSrfevalFastOrd + 1][NP];
    for (int k = 0; k <= Kv; ++k)
        for (int i = 0, ni = imin(Ku, J - k); i <= ni; ++i)
            for (int j = 0; j < NP; ++j)
                S2[i][k][j] = srfeval_pair(0.0, 0.0);
    for (int b = 0; b <= q; ++b) {
        SrfevalPair acc[CU + 1][NP];
        for (int i = 0; i <= cu; ++i)
            for (int j = 0; j < NP; ++j)
                acc[i][j] = srfeval_pair(0.0, 0.0);
        for (int a = 0; a <= p; ++a) {
            const double *Pw = pts[b][a];
            // A weighted point is scaled as one product per value, the
            // weight's own by 1 (exact), as it was when scaled in place.
            double P[FP];
            for (int c = 0; c < F; ++c)
                P[c] = Pw[c];
            for (int c = F; c < FP; ++c)
                P[c] = 0.0;
            SrfevalPair P2[NP];
            for (int j = 0; j < NP; ++j)
                P2[j] = srfeval_pair(P[2 * j], P[2 * j + 1]);
            if (to_hom) {
                const double w = Pw[dim];
                for (int j = 0; j < NP; ++j)
                    P2[j] = P2[j] * srfeval_pair(2 * j < dim ? w : 1.0, 2 * j + 1 < dim ? w : 1.0);
            }
            for (int i = 0; i <= cu; ++i) {
                const SrfevalPair f = srfeval_pair(Nu[i][a], Nu[i][a]);
                for (int j = 0; j < NP; ++j)
                    acc[i][j] += f * P2[j];
            }
        }
        for (int k = 0; k <= cv; ++k)
            for (int i = 0, ni = imin(imin(Ku, J - k), cu); i <= ni; ++i) {
                const SrfevalPair g = srfeval_pair(Nv[k][b], Nv[k][b]);
                for (int j = 0; j < NP; ++j)
                    S2[i][k][j] += g * acc[i][j];
            }
    }
    SrfevalLocal<FP> H;
    for (int k = 0; k <= Kv; ++k)
        for (int i = 0, ni = imin(Ku, J - k); i <= ni; ++i)
            for (int j = 0; j < NP; ++j) {
                H.h[i][k][2 * j] = S2[i][k][j][0];
                H.h[i][k][2 * j + 1] = S2[i][k][j][1];
            }
    if (rational)
        srfeval_finish<SrfevalLocal<FP>, F - 1, KC>(H, Ku, Kv, dim, true, out);
    else
        srfeval_finish<SrfevalLocal<FP>, F, KC>(H, Ku, Kv, dim, false, out);
    return true;
}

/* The basis path with the degrees of bicubic and biquadratic surfaces
 * and the orders of normals and curvatures fixed at compile time, other
 * degrees and orders at run time. */
template <int F>
bool srfeval_fast_deg(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out)
{
    const int K = Ku == Kv && Ku <= 2 ? Ku : -1;
    if (srf->mu == 3 && srf->mv == 3)
        return K == 2   ? srfeval_fast<F, 3, 3, 2>(u, v, Ku, Kv, srf, out)
               : K == 1 ? srfeval_fast<F, 3, 3, 1>(u, v, Ku, Kv, srf, out)
                        : srfeval_fast<F, 3, 3, -1>(u, v, Ku, Kv, srf, out);
    if (srf->mu == 2 && srf->mv == 2)
        return K == 2   ? srfeval_fast<F, 2, 2, 2>(u, v, Ku, Kv, srf, out)
               : K == 1 ? srfeval_fast<F, 2, 2, 1>(u, v, Ku, Kv, srf, out)
                        : srfeval_fast<F, 2, 2, -1>(u, v, Ku, Kv, srf, out);
    return srfeval_fast<F, 0, 0, -1>(u, v, Ku, Kv, srf, out);
}

/* Tensor-product de Boor engine on the bispan of srf->node. FC: values per
 * point when fixed at compile time (0: runtime). */
template <int FC>
void bispan_deboor(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out, double *buf,
                   const Dims &dm)
{
    const int mu = srf->mu, mv = srf->mv, dim = srf->dim;
    const bool rational = srf->ratu != 0 || srf->ratv != 0;
    const int F = FC ? FC : dim + (rational ? 1 : 0);
    const int cu = imin(mu, Ku), cv = imin(mv, Kv), J = imax(Ku, Kv);
    const int N = dm.N;
    double *ku = buf + N;          /* ku[-N .. N-1] */
    double *kv = buf + 3 * N;      /* kv[-N .. N-1] */
    Work W{buf + 4 * N, N, dm.stride};
    NUX_SNODE *node = srf->node ? srf->node : srf->node0;
    if (!node)
        return;

    /* Each direction is read from the span end nearer to the parameter. */
    const bool fu = !(node->unext && u - *node->u >= *node->unext->u - u);
    const bool fv = !(node->vnext && v - *node->v >= *node->vnext->v - v);
    {
        const NUX_SNODE *p = node;
        for (int j = 0; j < mu; ++j) {
            (fu ? ku[-1 - j] : ku[j]) = *p->u;
            if (p->uprev)
                p = p->uprev;
        }
        p = node->unext;
        for (int j = 0; j < mu && p; ++j, p = p->unext)
            (fu ? ku[j] : ku[-1 - j]) = *p->u;
        p = node;
        for (int j = 0; j < mv; ++j) {
            (fv ? kv[-1 - j] : kv[j]) = *p->v;
            if (p->vprev)
                p = p->vprev;
        }
        p = node->vnext;
        for (int j = 0; j < mv && p; ++j, p = p->vnext)
            (fv ? kv[j] : kv[-1 - j]) = *p->v;
    }
    const bool to_hom = rational && srf->ratu != -1 && srf->ratv != -1;
    {
        const NUX_SNODE *col = node;
        for (int a = 0; a <= mu && col; ++a, col = col->unext) {
            const NUX_SNODE *p = col;
            const int i = fu ? a : mu - a;
            for (int b = 0; b <= mv && p; ++b, p = p->vnext) {
                double *g = W.at(i, fv ? b : mv - b);
                std::memcpy(g, p->Pw, sizeof(double) * (size_t)F);
                if (to_hom) {
                    const double w = g[dim];
                    for (int q = 0; q < dim; ++q)
                        g[q] *= w;
                }
            }
        }
    }

    const double tol = NUX_tol_knot2;
    /* u reduction on every entry of the rows. */
    for (int j = 0; j < mu; ++j)
        for (int i = 0; i < mu - j; ++i) {
            const double a = ku[i - mu + j];
            const double delta = ku[i] - a;
            const double al = std::fabs(delta) < tol ? 1.0 : (u - a) / delta;
            const double be = 1.0 - al;
            for (int e = 0; e <= mv; ++e) {
                double *P = W.at(i, e);
                const double *Q = W.at(i + 1, e);
                for (int q = 0; q < F; ++q)
                    P[q] = be * P[q] + al * Q[q];
            }
        }
    /* v reduction on the rows the u derivatives need. */
    for (int i = 0; i <= cu; ++i)
        for (int j = 0; j < mv; ++j)
            for (int e = 0; e < mv - j; ++e) {
                const double a = kv[e - mv + j];
                const double delta = kv[e] - a;
                const double al = std::fabs(delta) < tol ? 1.0 : (v - a) / delta;
                const double be = 1.0 - al;
                double *P = W.at(i, e);
                const double *Q = W.at(i, e + 1);
                for (int q = 0; q < F; ++q)
                    P[q] = be * P[q] + al * Q[q];
            }
    /* u derivatives. */
    for (int p = 1; p <= cu; ++p) {
        const double g = (double)(mu - p + 1);
        for (int i = cu; i >= p; --i) {
            const double delta = ku[i - p] - u;
            const double f = std::fabs(delta) < tol ? 0.0 : g / delta;
            const int ne = imin(mv, J - i);
            for (int e = 0; e <= ne; ++e) {
                double *P = W.at(i, e);
                const double *Q = W.at(i - 1, e);
                for (int q = 0; q < F; ++q)
                    P[q] = f * (P[q] - Q[q]);
            }
        }
    }
    for (int i = mu + 1; i <= Ku; ++i)
        for (int e = 0, ne = imin(Kv, J - i); e <= ne; ++e)
            std::memset(W.at(i, e), 0, sizeof(double) * (size_t)F);
    /* v derivatives. */
    for (int p = 1; p <= cv; ++p) {
        const double g = (double)(mv - p + 1);
        for (int e = cv; e >= p; --e) {
            const double delta = kv[e - p] - v;
            const double f = std::fabs(delta) < tol ? 0.0 : g / delta;
            const int ni = imin(cu, J - e);
            for (int i = 0; i <= ni; ++i) {
                double *P = W.at(i, e);
                const double *Q = W.at(i, e - 1);
                for (int q = 0; q < F; ++q)
                    P[q] = f * (P[q] - Q[q]);
            }
        }
    }
    for (int k = mv + 1; k <= Kv; ++k)
        for (int i = 0, ni = imin(Ku, J - k); i <= ni; ++i)
            std::memset(W.at(i, k), 0, sizeof(double) * (size_t)F);

    srfeval_finish(W, Ku, Kv, dim, rational, out);
}

/* The basis path for points of 3 and 4 values; false when it does not
 * handle the bispan. */
bool run_fast(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out)
{
    const int F = srf->dim + ((srf->ratu || srf->ratv) ? 1 : 0);
    return (F == 3 && srfeval_fast_deg<3>(u, v, Ku, Kv, srf, out)) ||
           (F == 4 && srfeval_fast_deg<4>(u, v, Ku, Kv, srf, out));
}

void run_deboor(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out, double *buf,
                const Dims &dm)
{
    const int F = srf->dim + ((srf->ratu || srf->ratv) ? 1 : 0);
    if (F == 3)
        bispan_deboor<3>(u, v, Ku, Kv, srf, out, buf, dm);
    else if (F == 4)
        bispan_deboor<4>(u, v, Ku, Kv, srf, out, buf, dm);
    else
        bispan_deboor<0>(u, v, Ku, Kv, srf, out, buf, dm);
}

/* The engine with its scratch; procedural surfaces go to their own
 * evaluator. */
void deboor_entry(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out)
{
    if (!srf)
        return;
    if (srf->sub_str && nux_q_srf_prc(srf)) {
        nux_eval_srf_prc(u, v, Ku, Kv, srf, out);
        return;
    }
    if (!srf->node0 || srf->mu < 1 || srf->mv < 1 || srf->dim < 1)
        return;
    // The basis path needs no scratch: it goes before the scratch is set up.
    if (run_fast(u, v, Ku, Kv, srf, out))
        return;
    const Dims dm = dims_of(srf, Ku, Kv);
    Scratch sc;
    double *buf;
    NUX_SRF_SCRATCH(sc, double, dm.doubles(), sc.local, kLocalDoubles, buf);
    run_deboor(u, v, Ku, Kv, srf, out, buf, dm);
}

/* The Pw arrays of a node triangle, in engine order. */
void collect(NUX_SNODE *corner, int Ku, int Kv, double **out)
{
    const int J = imax(Ku, Kv);
    int o = 0;
    NUX_SNODE *row = corner;
    for (int k = 0; k <= Kv; ++k) {
        NUX_SNODE *p = row;
        for (int i = 0, ni = imin(Ku, J - k); i <= ni; ++i, ++o) {
            out[o] = p ? p->Pw : nullptr;
            if (p)
                p = p->unext;
        }
        if (row)
            row = row->vnext;
    }
}

/* Engine into a node grid. */
void deboor_grid(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, NUX_SNODE *corner)
{
    if (Ku < 0)
        Ku = 0;
    if (Kv < 0)
        Kv = 0;
    Scratch sc;
    double **out;
    NUX_SRF_SCRATCH(sc, double *, n_outputs(Ku, Kv), sc.ptrs_local, kLocalPtrs, out);
    collect(corner, Ku, Kv, out);
    deboor_entry(u, v, Ku, Kv, srf, out);
}

double factorial(int n)
{
    double r = 1.0;
    for (int i = 2; i <= n; ++i)
        r *= (double)i;
    return r;
}

/* Horner engine of a one-patch power form. */
void bipow_horner(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out)
{
    const NUX_SNODE *n0 = srf->node0;
    if (!n0 || !n0->unext || !n0->vnext || srf->mu < 1 || srf->mv < 1 || srf->dim < 1)
        return;
    const double umin = *n0->u, umax = *n0->unext->u;
    const double vmin = *n0->v, vmax = *n0->vnext->v;
    const int J = imax(Ku, Kv);
    if (srf->sub_str && nux_q_srf_prc(srf)) {
        if (srf->stype != NUX_POWER01) {
            deboor_entry(u, v, Ku, Kv, srf, out);
            return;
        }
        deboor_entry(umin + (umax - umin) * u, vmin + (vmax - vmin) * v, Ku, Kv, srf, out);
        int o = 0;
        for (int k = 0; k <= Kv; ++k)
            for (int i = 0, ni = imin(Ku, J - k); i <= ni; ++i, ++o)
                if (out[o]) {
                    const double f = std::pow(umax - umin, i) * std::pow(vmax - vmin, k);
                    for (int q = 0; q < srf->dim; ++q)
                        out[o][q] *= f;
                }
        return;
    }
    const int mu = srf->mu, mv = srf->mv, dim = srf->dim;
    const bool rational = srf->ratu != 0 || srf->ratv != 0;
    const int F = dim + (rational ? 1 : 0);
    double s, r, d, e;
    if (srf->stype == NUX_POWER01) {
        s = u;
        r = v;
        d = e = 1.0;
    } else {
        d = 1.0 / (umax - umin);
        s = (u - umin) * d;
        e = 1.0 / (vmax - vmin);
        r = (v - vmin) * e;
    }
    const Dims dm = dims_of(srf, Ku, Kv);
    Scratch sc;
    double *buf;
    NUX_SRF_SCRATCH(sc, double, dm.doubles(), sc.local, kLocalDoubles, buf);
    Work W{buf + 4 * dm.N, dm.N, dm.stride};
    {
        const NUX_SNODE *col = n0;
        for (int i = 0; i <= mu && col; ++i, col = col->unext) {
            const NUX_SNODE *p = col;
            for (int k = 0; k <= mv && p; ++k, p = p->vnext)
                std::memcpy(W.at(i, k), p->Pw, sizeof(double) * (size_t)F);
        }
    }
    /* Taylor coefficients at (s, r) by repeated synthetic division, first in
     * r along every row, then in s along the entries needed. */
    const int lv = imin(Kv, mv);
    for (int i = 0; i <= mu; ++i)
        for (int l = 0; l <= lv; ++l)
            for (int f = mv; f >= l + 1; --f) {
                double *P = W.at(i, f - 1);
                const double *Q = W.at(i, f);
                for (int q = 0; q < F; ++q)
                    P[q] += r * Q[q];
            }
    for (int l = 0; l <= lv; ++l)
        for (int m = 0, lm = imin(imin(Ku, mu), J - l); m <= lm; ++m)
            for (int f = mu; f >= m + 1; --f) {
                double *P = W.at(f - 1, l);
                const double *Q = W.at(f, l);
                for (int q = 0; q < F; ++q)
                    P[q] += s * Q[q];
            }
    if (rational) {
        const double inv = 1.0 / W.at(0, 0)[dim];
        for (int t = 0; t <= J; ++t)
            for (int i = imax(0, t - Kv); i <= imin(Ku, t); ++i) {
                const int k = t - i;
                double *P = W.at(i, k);
                if (i > mu || k > mv)
                    std::memset(P, 0, sizeof(double) * (size_t)dim);
                for (int a = 0, na = imin(mu, i); a <= na; ++a)
                    for (int b = 0, nb = imin(mv, k); b <= nb; ++b) {
                        if (a == 0 && b == 0)
                            continue;
                        const double w = W.at(a, b)[dim];
                        const double *R = W.at(i - a, k - b);
                        for (int q = 0; q < dim; ++q)
                            P[q] -= w * R[q];
                    }
                for (int q = 0; q < dim; ++q)
                    P[q] *= inv;
            }
    }
    int o = 0;
    for (int k = 0; k <= Kv; ++k)
        for (int i = 0, ni = imin(Ku, J - k); i <= ni; ++i, ++o) {
            if (!out[o])
                continue;
            if (!rational && (i > mu || k > mv)) {
                std::memset(out[o], 0, sizeof(double) * (size_t)dim);
                continue;
            }
            const double f = factorial(i) * factorial(k) * std::pow(d, i) * std::pow(e, k);
            const double *P = W.at(i, k);
            for (int q = 0; q < dim; ++q)
                out[o][q] = f * P[q];
        }
}

} // namespace

extern "C" {

int nux_set_srf_uv(NUX_SURFACE *srf, double *u, double *v)
{
    if (!srf || !srf->node0 || !srf->noden || !u || !v)
        return 0;
    if (srf->formu > 0)
        nux_period_shift(*srf->node0->u, *srf->noden->u, u);
    if (srf->formv > 0)
        nux_period_shift(*srf->node0->v, *srf->noden->v, v);
    return nux_find_snode(*u, *v, srf);
}

void nux_eval_bisp(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out)
{
    if (!out)
        return;
    deboor_entry(u, v, Ku < 0 ? 0 : Ku, Kv < 0 ? 0 : Kv, srf, out);
}

void nux_eval_bisp_1(double u, double v, NUX_SURFACE *srf, double *S, double *Su, double *Sv)
{
    double *out[3] = {S, Su, Sv};
    deboor_entry(u, v, 1, 1, srf, out);
}

int nux_eval_srf(double *u, double *v, int Ku, int Kv, NUX_SURFACE *srf, NUX_SNODE *corner)
{
    if (!srf || !u || !v)
        return 0;
    const int R = nux_set_srf_uv(srf, u, v);
    deboor_grid(*u, *v, Ku, Kv, srf, corner);
    return R;
}

int nux_eval_srf_0(double u, double v, NUX_SURFACE *srf, double *S)
{
    if (!srf)
        return 0;
    if (nux_q_pln(srf))
        return nux_eval_pln(u, v, srf, S);
    const int R = nux_set_srf_uv(srf, &u, &v);
    double *out[1] = {S};
    deboor_entry(u, v, 0, 0, srf, out);
    return R;
}

int nux_eval_srf_1(double u, double v, NUX_SURFACE *srf, double *S, double *Su, double *Sv)
{
    if (!srf)
        return 0;
    const int R = nux_set_srf_uv(srf, &u, &v);
    nux_eval_bisp_1(u, v, srf, S, Su, Sv);
    return R;
}

int nux_eval_srf_2(double u, double v, NUX_SURFACE *srf, double *S, double *Su, double *Sv,
                   double *Suu, double *Suv, double *Svv)
{
    if (!srf)
        return 0;
    const int R = nux_set_srf_uv(srf, &u, &v);
    double *out[6] = {S, Su, Suu, Sv, Suv, Svv};
    deboor_entry(u, v, 2, 2, srf, out);
    return R;
}

void nux_eval_spsp(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, NUX_SNODE *corner)
{
    if (!srf)
        return;
    deboor_grid(u, v, Ku, Kv, srf, corner);
}

void nux_eval_bipow(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, NUX_SNODE *corner)
{
    if (!srf)
        return;
    if (Ku < 0)
        Ku = 0;
    if (Kv < 0)
        Kv = 0;
    Scratch sc;
    double **out;
    NUX_SRF_SCRATCH(sc, double *, n_outputs(Ku, Kv), sc.ptrs_local, kLocalPtrs, out);
    collect(corner, Ku, Kv, out);
    bipow_horner(u, v, Ku, Kv, srf, out);
}

int nux_q_pln(const NUX_SURFACE *srf)
{
    if (!srf || (srf->stype != 1 && srf->stype != 21))
        return 0;
    if (nux_q_srf_prc(srf))
        return 0;
    return srf->nu == 1 && srf->nv == 1 && srf->mu == 1 && srf->mv == 1 && srf->ratu == 0 &&
           srf->ratv == 0;
}

int nux_eval_pln(double u, double v, NUX_SURFACE *srf, double *S)
{
    if (!srf || !S)
        return 0;
    const NUX_SNODE *n0 = srf->node0;
    if (!n0 || !n0->unext || !n0->vnext || !n0->unext->vnext)
        return 0;
    const double *P00 = n0->Pw, *P10 = n0->unext->Pw, *P01 = n0->vnext->Pw,
                 *P11 = n0->unext->vnext->Pw;
    const double umin = *n0->u, vmin = *n0->v;
    const double su = *n0->unext->u - umin, sv = *n0->vnext->v - vmin;
    if (su <= 0.0 || sv <= 0.0)
        return 0;
    const double f = (u - umin) / su, g = (v - vmin) / sv;
    for (int q = 0; q < srf->dim; ++q)
        S[q] = (1.0 - f) * (1.0 - g) * P00[q] + f * (1.0 - g) * P10[q] + (1.0 - f) * g * P01[q] +
               f * g * P11[q];
    const double t = NUX_tol_knot;
    return -t <= f && f <= 1.0 + t && -t <= g && g <= 1.0 + t;
}

void nux_eval_srf_cpl(NUX_SURFACE *srf, NUX_CP_LIST *list)
{
    if (!srf || !list || !list->cp1)
        return;
    for (NUX_CPOINT *p = list->cp1; p; p = p->next) {
        if (p->P)
            nux_eval_srf_0(p->P[0], p->P[1], srf, p->P);
        if (p == list->cpn)
            break;
    }
}

int nux_eval_bs_srf_0(double t, NUX_SPLINE *bs, NUX_SURFACE *srf, double *S)
{
    return nux_eval_bs_srf_1(t, bs, srf, S, nullptr);
}

int nux_eval_bs_srf_1(double t, NUX_SPLINE *bs, NUX_SURFACE *srf, double *S, double *D)
{
    if (!bs || !srf || bs->dim != 2)
        return 1;
    NUX_CNODE *cn = nux_cnd_bs_t_mod(bs, &t);
    if (!cn)
        return 1;
    bs->node = cn;
    double uv[2], duv[2];
    if ((D ? nux_eval_span_1(t, bs, uv, duv) : nux_eval_span_0(t, bs, uv)) < 0)
        return 1;
    NUX_SNODE *sn = nux_snd_srf_uv_mod(srf, &uv[0], &uv[1]);
    if (!sn)
        return 1;
    srf->node = sn;
    if (!D) {
        double *out[1] = {S};
        deboor_entry(uv[0], uv[1], 0, 0, srf, out);
        return 0;
    }
    const int dim = srf->dim;
    if (dim < 1)
        return 1;
    double local[2 * 16];
    double *Su = local, *Sv = local + 16;
    Scratch sc;
    if (dim > 16) {
        double *b;
        NUX_SRF_SCRATCH(sc, double, 2 * dim, sc.local, kLocalDoubles, b);
        Su = b;
        Sv = b + dim;
    }
    nux_eval_bisp_1(uv[0], uv[1], srf, S, Su, Sv);
    for (int q = 0; q < dim; ++q)
        D[q] = duv[0] * Su[q] + duv[1] * Sv[q];
    return 0;
}

void nux_uv01_to_uv(double s, double r, const NUX_SURFACE *srf, double *u, double *v)
{
    if (!srf || !srf->node0 || !srf->noden)
        return;
    if (u)
        *u = (1.0 - s) * *srf->node0->u + s * *srf->noden->u;
    if (v)
        *v = (1.0 - r) * *srf->node0->v + r * *srf->noden->v;
}

int nux_uv_to_uv01(double *s, double *r, const NUX_SURFACE *srf, double u, double v)
{
    if (!srf || !srf->node0 || !srf->noden)
        return 0;
    int res = 0;
    const double u0 = *srf->node0->u, du = *srf->noden->u - u0;
    const double v0 = *srf->node0->v, dv = *srf->noden->v - v0;
    double a = 0.5, b = 0.5;
    if (du == 0.0)
        res = 1;
    else
        a = (u - u0) / du;
    if (dv == 0.0)
        res = 1;
    else
        b = (v - v0) / dv;
    if (s)
        *s = a;
    if (r)
        *r = b;
    return res;
}

} // extern "C"
