// Leibniz rule, its inversions and Faa di Bruno's formula on derivative
// lists at one parameter.
#include "NurbsKernel/C/objects/nux_deriv.h"

#include <array>
#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Factorials fixed at compile time: no table to fill, nothing to race.
constexpr int kDerivFact = 32;
// Entry i holds i!, each built from the one before, so f[0] must be set first; the extra slot
// makes index kDerivFact itself valid.
constexpr std::array<double, kDerivFact + 1> deriv_fact_table()
{
    std::array<double, kDerivFact + 1> f{};
    f[0] = 1.0;
    for (int i = 1; i <= kDerivFact; ++i)
        f[i] = f[i - 1] * i;
    return f;
}
constexpr std::array<double, kDerivFact + 1> kDerivFactorials = deriv_fact_table();

// Past the table the product is carried on from 32!. n must not be negative, since it is used
// directly as an index.
double deriv_fact(int n)
{
    if (n <= kDerivFact)
        return kDerivFactorials[static_cast<size_t>(n)];
    double f = kDerivFactorials[kDerivFact];
    for (int i = kDerivFact + 1; i <= n; ++i)
        f *= i;
    return f;
}

double deriv_pow(double x, int k)
{
    double r = 1.0;
    for (int i = 0; i < k; ++i)
        r *= x;
    return r;
}

// Gives null when the chain has fewer than i + 1 nodes. The callers read ->P without a test, so a
// chain must hold a node for each order they ask for.
NUX_CPOINT *deriv_at(NUX_CPOINT *n, int i)
{
    for (; n && i > 0; --i)
        n = n->next;
    return n;
}

double deriv_dot(const double *a, const double *b, int dim)
{
    double s = 0.0;
    for (int i = 0; i < dim; ++i)
        s += a[i] * b[i];
    return s;
}

// Faa di Bruno over the partitions of r into parts of size at most j,
// c parts taken so far.
// Dividing by 0! or 1! changes no bit, so those divisions are left out.
double deriv_fdb(const double *F, const double *G, int j, int r, int c)
{
    // Only parts of size 1 are left, so all of r is used up by r of them, and the total number of
    // parts, c + r, picks the derivative of f.
    if (j <= 1) {
        const double v = deriv_pow(G[1], r) * F[c + r];
        return r <= 1 ? v : v / deriv_fact(r);
    }
    double sum = 0.0;
    const double gj = G[j] / deriv_fact(j);
    double gpow = 1.0;
    // i counts the parts of size j; each brings a factor G[j]/j!, and their interchangeability is
    // divided out by i!. For r = 2 the two passes give F[2]*G[1]^2/2 and F[1]*G[2]/2, which
    // nux_der1_fog scales by 2! to F[2]*G[1]^2 + F[1]*G[2].
    for (int i = 0; i * j <= r; ++i) {
        const double t = deriv_fdb(F, G, j - 1, r - i * j, c + i) * gpow;
        sum += i <= 1 ? t : t / deriv_fact(i);
        gpow *= gj;
    }
    return sum;
}

} // namespace

extern "C" {

void nux_der1_prod_1m(const double *f, NUX_CPOINT *g, int dim, NUX_CPOINT *h, int k)
{
    // From the top order down, so that h may be g.
    for (int j = k; j >= 0; --j) {
        double *out = deriv_at(h, j)->P;
        const double *gj = deriv_at(g, j)->P;
        for (int d = 0; d < dim; ++d) {
            double v = f[0] * gj[d];
            for (int i = 1; i <= j; ++i)
                v += nux_binom(j, i) * f[i] * deriv_at(g, j - i)->P[d];
            out[d] = v;
        }
    }
}

// Solves g = f h for the highest derivative of h, so orders must rise: each one needs the finished
// lower nodes of h. With f = 2, 1 and g = 6, 5 this gives h0 = 3 and h1 = (5 - 1*3)/2 = 1.
void nux_der1_quot_1m(NUX_CPOINT *g, int dim, const double *f, NUX_CPOINT *h, int k)
{
    for (int i = 0; i <= k; ++i) {
        double *out = deriv_at(h, i)->P;
        const double *gi = deriv_at(g, i)->P;
        for (int d = 0; d < dim; ++d) {
            double v = gi[d];
            for (int j = 0; j < i; ++j)
                v -= nux_binom(i, j) * f[i - j] * deriv_at(h, j)->P[d];
            out[d] = v / f[0];
        }
    }
}

void nux_der1_prod_x(NUX_CPOINT *u, NUX_CPOINT *v, NUX_CPOINT *w, int k)
{
    for (int j = k; j >= 0; --j) {
        // The sum is gathered apart from w, because node j of w may be the very node of u or v
        // that later terms still read.
        double acc[3] = {0, 0, 0}, c[3];
        for (int i = 0; i <= j; ++i) {
            nux_V_AxB(deriv_at(u, i)->P, deriv_at(v, j - i)->P, c);
            const double b = nux_binom(j, i);
            for (int d = 0; d < 3; ++d)
                acc[d] += b * c[d];
        }
        double *out = deriv_at(w, j)->P;
        for (int d = 0; d < 3; ++d)
            out[d] = acc[d];
    }
}

void nux_der1_norm_2(NUX_CPOINT *g, int dim, double *s, int k)
{
    for (int i = 0; i <= k; ++i) {
        double sum = 0.0;
        // Terms j and i - j are equal, so only the lower half is summed and then doubled. An even
        // order has an unpaired middle term, added once afterwards: order 2 gives 2 g0.g2 + 2
        // g1.g1.
        for (int j = 0; 2 * j < i; ++j)
            sum += nux_binom(i, j) * deriv_dot(deriv_at(g, j)->P, deriv_at(g, i - j)->P, dim);
        sum *= 2.0;
        if (i % 2 == 0) {
            const double *m = deriv_at(g, i / 2)->P;
            sum += nux_binom(i, i / 2) * deriv_dot(m, m, dim);
        }
        s[i] = sum;
    }
}

// Inverts the Leibniz rule for s*s = h: the two terms holding s[i] give 2 s[0] s[i], and the rest
// is known from lower orders. For h = 4, 4, 2 the result is 2, 1, (2 - 2*1)/4 = 0.
void nux_der1_sqrt(const double *h, double *s, int k)
{
    s[0] = std::sqrt(h[0]);
    for (int i = 1; i <= k; ++i) {
        double sum = 0.0;
        for (int j = 1; 2 * j < i; ++j)
            sum += nux_binom(i, j) * s[j] * s[i - j];
        sum *= 2.0;
        if (i % 2 == 0 && i >= 2)
            sum += nux_binom(i, i / 2) * s[i / 2] * s[i / 2];
        s[i] = (h[i] - sum) / (2.0 * s[0]);
    }
}

// Each order comes from setting the matching derivative of x(t(x)) to zero. out must not be x,
// because orders 3 and 4 read x[2] again after out[2] is written.
void nux_der1_inv(const double *x, double *out, int k)
{
    if (k > 4)
        k = 4;
    // This slot just carries x[0] along; nux_der1_fog takes no value from G[0].
    out[0] = x[0];
    if (k < 1)
        return;
    const double a = 1.0 / x[1];
    out[1] = a;
    if (k < 2)
        return;
    out[2] = -a * a * a * x[2];
    if (k < 3)
        return;
    out[3] = a * a * a * a * (3.0 * a * x[2] * x[2] - x[3]);
    if (k < 4)
        return;
    const double o2 = out[2], o3 = out[3];
    out[4] = -a * (a * a * a * a * x[4] + 6.0 * a * a * x[3] * o2 + 4.0 * a * x[2] * o3 + 3.0 * x[2] * o2 * o2);
}

double nux_der1_fog(const double *F, const double *G, int n)
{
    if (n < 0)
        return 0.0;
    return deriv_fact(n) * deriv_fdb(F, G, n, n, 0);
}

// Inverts x(t) and composes y(t) with the result. For x = 2t, y = t^2 at t = 1, xs = 2, 2, 0 and
// ys = 1, 2, 2 give y = 1, 1, 0.5, matching y = x^2/4. The curve must not run at right angles to X
// there, or xs[1] is zero. Entries of y above order 4 are not written.
void nux_der1_crv_xy(NUX_CPOINT *C, int k, const double *O, const double *X, const double *Y, double *y,
                     double *scratch, int dim)
{
    if (k > 4)
        k = 4;
    double xs[5] = {0, 0, 0, 0, 0}, ys[5] = {0, 0, 0, 0, 0}, local[5];
    double *inv = scratch ? scratch : local;
    for (int i = 0; i <= k; ++i) {
        const double *P = deriv_at(C, i)->P;
        double dx = 0.0, dy = 0.0;
        for (int d = 0; d < dim; ++d) {
            // The origin is a constant, so it drops out of every derivative and is taken off the
            // position only.
            const double p = i == 0 ? P[d] - O[d] : P[d];
            dx += p * X[d];
            dy += p * Y[d];
        }
        xs[i] = dx;
        ys[i] = dy;
    }
    nux_der1_inv(xs, inv, k);
    for (int j = 0; j <= k; ++j)
        y[j] = nux_der1_fog(ys, inv, j);
}

// Differentiates the perpendicularity condition: (P(s) - Q(t)).Q'(t) = 0 for kind 1, (P(t) -
// Q(s)).Q'(s) = 0 for any other kind, with s a function of t. As the condition already holds Q', Q
// must supply one order more than k: Q2 for k = 1, Q3 for k = 2.
void nux_D_cv_prj_cv(NUX_CPOINT *P, NUX_CPOINT *Q, NUX_CPOINT *R, int k, int dim, int kind, int *status)
{
    if (status)
        *status = 0;
    const double *P0 = P->P, *Q0 = Q->P;
    double *R0 = R->P;
    const double *base = kind == 1 ? P0 : Q0;
    for (int d = 0; d < dim; ++d)
        R0[d] = base[d];
    if (k < 1)
        return;
    const double *P1 = deriv_at(P, 1)->P, *Q1 = deriv_at(Q, 1)->P, *Q2 = deriv_at(Q, 2)->P;
    double PQ[16];
    double *diff = dim <= 16 ? PQ : nux_al_dbl(dim);
    // R0 is already written, so R must not share nodes with the chain it was not copied from, or
    // this difference would be zero.
    for (int d = 0; d < dim; ++d)
        diff[d] = P0[d] - Q0[d];
    double *R1 = deriv_at(R, 1)->P;
    double *R2 = k >= 2 ? deriv_at(R, 2)->P : nullptr;
    if (kind == 1) {
        const double D = deriv_dot(P1, Q1, dim);
        if (D == 0.0) {
            if (status)
                *status = 1;
        } else {
            // s1 and s2 are the first and second derivatives of s by t; the chain rule then gives
            // R1 = s1 P1 and R2 = s1^2 P2 + s2 P1.
            const double s1 = (deriv_dot(Q1, Q1, dim) - deriv_dot(diff, Q2, dim)) / D;
            if (k >= 2) {
                const double *P2 = deriv_at(P, 2)->P, *Q3 = deriv_at(Q, 3)->P;
                double a = 0.0, b = 0.0;
                for (int d = 0; d < dim; ++d) {
                    a += (s1 * s1 * P2[d] - Q2[d]) * Q1[d];
                    b += (s1 * P1[d] - Q1[d]) * Q2[d];
                }
                const double s2 = -(a + 2.0 * b + deriv_dot(diff, Q3, dim)) / D;
                // R2 goes before R1, so that P1 is still unscaled here when R is P.
                for (int d = 0; d < dim; ++d)
                    R2[d] = s1 * s1 * P2[d] + s2 * P1[d];
            }
            for (int d = 0; d < dim; ++d)
                R1[d] = s1 * P1[d];
        }
    } else {
        // N is also the factor of s2 in the second derivative of the condition, so one zero test
        // covers both orders.
        const double N = deriv_dot(Q1, Q1, dim) - deriv_dot(diff, Q2, dim);
        if (N == 0.0) {
            if (status)
                *status = 1;
        } else {
            const double s1 = deriv_dot(P1, Q1, dim) / N;
            if (k >= 2) {
                const double *P2 = deriv_at(P, 2)->P, *Q3 = deriv_at(Q, 3)->P;
                double a = 0.0, b = 0.0;
                for (int d = 0; d < dim; ++d) {
                    a += (P2[d] - s1 * s1 * Q2[d]) * Q1[d];
                    b += (P1[d] - s1 * Q1[d]) * Q2[d];
                }
                const double s2 = (a + 2.0 * s1 * b + s1 * s1 * deriv_dot(diff, Q3, dim)) / N;
                for (int d = 0; d < dim; ++d)
                    R2[d] = s1 * s1 * Q2[d] + s2 * Q1[d];
            }
            for (int d = 0; d < dim; ++d)
                R1[d] = s1 * Q1[d];
        }
    }
    // Degenerate cases come through here too, so a heap buffer for dim above 16 is released on
    // each path.
    if (diff != PQ)
        nux_dal_dbl(&diff, dim);
}

} // extern "C"
