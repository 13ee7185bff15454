/*
 * Intersects straight segments and circles in closed form and appends every hit to the record ring
 * of the header. Each solver reduces its splines to end points or to centre, radius and normal,
 * finds candidates on the unbounded line or the full circle, and keeps those whose parameters fall
 * on both splines. A return of 0 says the pair was not treated, while 1 says it was, even if no
 * record came out. Records stand in the order found, except that an overlap has its start before
 * its end.
 */
#include "NurbsKernel/C/intersect/nux_xexact.h"

#include <cmath>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/intersect/nux_xprim.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_pton.h"

namespace {

double xexact_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double xexact_d2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// c must not share storage with a or b, since c[0] is written before the later lines read their
// inputs.
void xexact_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Control points 0 and m are the two ends only if L has a single span.
void xexact_ends(NUX_SPLINE *L, double *P0, double *P1)
{
    P0[2] = P1[2] = 0.0;
    nux_bs_cp_real(L, 0, P0, nullptr);
    nux_bs_cp_real(L, L->m, P1, nullptr);
    if (L->dim < 3)
        P0[2] = P1[2] = 0.0;
}

// Appends (s, t, X) at the end of the ring, exchanged when swapped.
NUX_CCXD *xexact_append(NUX_CCXH *h, double s, double t, const double *X, int swap)
{
    NUX_CCXD *first = h->ccxd0;
    NUX_CCXD *r = nux_bld_ccxd(first, first ? first->prev : nullptr, swap ? t : s, swap ? s : t, X, 3);
    if (!first)
        h->ccxd0 = r;
    return r;
}

double xexact_knot0(const NUX_SPLINE *s) { return *s->node0->t; }
double xexact_knot1(const NUX_SPLINE *s) { return *s->noden->t; }

/* Collinear candidates: the ends of each segment lying on the other. */
void xexact_line_ovl(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_CCXH *h)
{
    // v runs backwards, from Q1 to Q0, so fractions along Q are formed as (Q0 - x) / v.
    double P0[3], P1[3], Q0[3], Q1[3], w[3], v[3];
    xexact_ends(P, P0, P1);
    xexact_ends(Q, Q0, Q1);
    for (int k = 0; k < 3; ++k) {
        w[k] = P1[k] - P0[k];
        v[k] = Q0[k] - Q1[k];
    }
    int b = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(v[k]) > std::fabs(v[b]))
            b = k;
    // The projection to axis b has to be long enough on both segments, as w[b] and v[b] are
    // divisors below.
    if (std::fabs(v[b]) < NUX_tol_dist || std::fabs(w[b]) < NUX_tol_dist)
        return;
    // Where both lines cross the plane x_b = 0: one point when collinear.
    double XP[3], XQ[3];
    for (int k = 0; k < 3; ++k) {
        XP[k] = P0[k] - P0[b] / w[b] * w[k];
        XQ[k] = Q0[k] - Q0[b] / v[b] * v[k];
    }
    if (xexact_d2(XP, XQ) > NUX_tol_dist2)
        return;
    // One coordinate is enough here, because the points are already known to lie on one line.
    auto inside = [b](const double *A0, const double *A1, double x) {
        return x >= std::fmin(A0[b], A1[b]) && x <= std::fmax(A0[b], A1[b]);
    };
    NUX_CCXD *got[2] = {nullptr, nullptr};
    int n = 0;
    const double *qe[2] = {Q0, Q1};
    const double qk[2] = {xexact_knot0(Q), xexact_knot1(Q)};
    // Example on one axis: P from 0 to 4, Q from 3 to 6. Q0 lies in P at fraction 3/4; then P1
    // lies in Q at (3 - 4) / (3 - 6) = 1/3, and the two records bound the overlap from 3 to 4.
    for (int e = 0; e < 2 && n < 2; ++e) {
        double s = 0.0;
        if (inside(P0, P1, qe[e][b]) && nux_line_frac_to_t(P, (qe[e][b] - P0[b]) / w[b], &s))
            got[n++] = xexact_append(h, s, qk[e], qe[e], 0);
    }
    const double *pe[2] = {P0, P1};
    const double pk[2] = {xexact_knot0(P), xexact_knot1(P)};
    for (int e = 0; e < 2 && n < 2; ++e) {
        if (e == 1 && n != 1)
            break;
        double t = 0.0;
        if (!inside(Q0, Q1, pe[e][b]) || !nux_line_frac_to_t(Q, (Q0[b] - pe[e][b]) / v[b], &t))
            continue;
        // Segments that only touch end to end, such as 0 to 4 and 4 to 6, would otherwise record
        // the shared point twice.
        if (n > 0 && xexact_d2(got[n - 1]->P, pe[e]) <= NUX_tol_dist2)
            continue;
        got[n++] = xexact_append(h, pk[e], t, pe[e], 0);
    }
    // Two different s values make a piece. Its start must be first in the ring, because
    // nux_ss_intr_cc takes the record after an ovl of 1 as the end.
    if (n == 2 && got[0]->s != got[1]->s) {
        NUX_CCXD *lo = got[0]->s < got[1]->s ? got[0] : got[1], *hi = lo == got[0] ? got[1] : got[0];
        lo->ovl = 1;
        hi->ovl = 0;
        if (lo == got[1]) {
            // Appended second: swap contents so that the start comes first.
            std::swap(lo->s, hi->s);
            std::swap(lo->t, hi->t);
            for (int k = 0; k < 3; ++k)
                std::swap(lo->P[k], hi->P[k]);
            std::swap(lo->ovl, hi->ovl);
        }
    }
}

void xexact_circle(NUX_SPLINE *c, double *C, double *r, double *N, int *ok)
{
    C[0] = C[1] = C[2] = 0.0;
    N[0] = N[1] = 0.0;
    N[2] = 1.0;
    // The current node is moved to the start for the query and restored afterwards, so the
    // caller's position in the spline survives.
    NUX_CNODE *keep = c->node;
    c->node = c->node0;
    *ok = nux_pro_cir(c, nullptr, C, r, N);
    c->node = keep;
    if (c->dim < 3) {
        C[2] = 0.0;
        N[0] = N[1] = 0.0;
        N[2] = 1.0;
    }
}

} // namespace

extern "C" {

// Turns a fraction of the segment's length into a knot parameter. *t is set even when the result
// is 0, which means outside the knot interval.
int nux_line_frac_to_t(NUX_SPLINE *line, double a, double *t)
{
    if (line->rat) {
        double w0 = 1.0, w1 = 1.0, X[3];
        nux_bs_cp_real(line, 0, X, &w0);
        nux_bs_cp_real(line, line->m, X, &w1);
        // Unequal weights shift the parameter: with w0 = 1, w1 = 3 and a = 0.5, den is 2 and the
        // parameter fraction is 0.25.
        const double den = a * w0 + (1.0 - a) * w1;
        if (den != 0.0)
            a = a * w0 / den;
    }
    const double k0 = xexact_knot0(line), k1 = xexact_knot1(line);
    // Snapping comes before the range test, so a value just outside an end still counts as that
    // end.
    double x = k0 * (1.0 - a) + k1 * a;
    if (std::fabs(x - k0) < NUX_tol_knot)
        x = k0;
    if (std::fabs(x - k1) < NUX_tol_knot)
        x = k1;
    *t = x;
    return x >= k0 && x <= k1 ? 1 : 0;
}

int nux_x_line_line(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_CCXH *h)
{
    if (!P || !Q || !h || P->dim != Q->dim)
        return 0;
    double P0[3], P1[3], Q0[3], Q1[3], w[3], u[3], c[3], d[3];
    xexact_ends(P, P0, P1);
    xexact_ends(Q, Q0, Q1);
    for (int k = 0; k < 3; ++k) {
        w[k] = P1[k] - P0[k];
        u[k] = Q0[k] - Q1[k];
        d[k] = Q0[k] - P0[k];
    }
    // Boxes apart within the point tolerance: nothing.
    for (int k = 0; k < 3; ++k)
        if (std::fmin(P0[k], P1[k]) > std::fmax(Q0[k], Q1[k]) + NUX_tol_dist ||
            std::fmin(Q0[k], Q1[k]) > std::fmax(P0[k], P1[k]) + NUX_tol_dist)
            return 1;
    xexact_cross(w, u, c);
    // Dropping the coordinate with the largest cross product component leaves the 2 by 2 system
    // with the largest determinant. In 2D that is z.
    int k = 2;
    if (P->dim > 2)
        for (int i = 0; i < 2; ++i)
            if (std::fabs(c[i]) > std::fabs(c[k]))
                k = i;
    const double lw = std::sqrt(xexact_dot(w, w)), lu = std::sqrt(xexact_dot(u, u));
    // Parallel when the lines part by less than the point tolerance over
    // the shorter segment.
    if (lw == 0.0 || lu == 0.0 || std::fabs(c[k]) / (lw * lu) * std::fmin(lw, lu) < NUX_tol_dist) {
        xexact_line_ovl(P, Q, h);
        return 1;
    }
    const int i = k == 0 ? 1 : 0, j = k == 2 ? 1 : 2;
    // Solves al w + be u = d by Cramer's rule. For P from (0, 0) to (4, 0) and Q from (1, -1) to
    // (1, 3), det = -16 and al = be = 0.25, which meet at (1, 0).
    const double det = w[i] * u[j] - w[j] * u[i];
    const double al = (d[i] * u[j] - d[j] * u[i]) / det, be = (w[i] * d[j] - w[j] * d[i]) / det;
    double A[3], B[3];
    for (int m = 0; m < 3; ++m) {
        A[m] = P0[m] + al * w[m];
        B[m] = Q0[m] - be * u[m];
    }
    // The system ignored one coordinate, so skew lines in space show up only here, as two separate
    // points.
    if (xexact_d2(A, B) > NUX_tol_dist2)
        return 1;
    double s = 0.0, t = 0.0;
    if (nux_line_frac_to_t(P, al, &s) && nux_line_frac_to_t(Q, be, &t))
        xexact_append(h, s, t, A, 0);
    return 1;
}

int nux_x_line_cir(NUX_SPLINE *L, NUX_SPLINE *C, NUX_CCXH *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!L || !C || !h || L->dim != C->dim)
        return 0;
    double O[3], r = 0.0, N[3];
    int ok = 0;
    xexact_circle(C, O, &r, N, &ok);
    if (!ok)
        return 0;
    std::vector<double> ts(static_cast<size_t>(nux_xbez_roots_cap(L->m)));
    // The circle is replaced by the sphere around its centre, which needs no plane. The on-curve
    // test then drops points off the circle's plane or beyond the arc.
    const int n = nux_x_Bez_isph(L, O, r, ts.data());
    for (int i = 0; i < n; ++i) {
        double X[3] = {0, 0, 0}, t = 0.0;
        nux_eval_bs_0(ts[i], L, X);
        int err = 0;
        if (nux_pt_on_bs(C, X, &t, NUX_tol_dist, &err))
            xexact_append(h, ts[i], t, X, swap);
        if (err && status)
            *status = 1;
    }
    return 1;
}

int nux_x_cir_cir(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_CCXH *h, int *status)
{
    if (status)
        *status = 0;
    if (!P || !Q || !h || P->dim != Q->dim)
        return 0;
    double C1[3], C2[3], N1[3], N2[3], r1 = 0.0, r2 = 0.0;
    int ok1 = 0, ok2 = 0;
    xexact_circle(P, C1, &r1, N1, &ok1);
    xexact_circle(Q, C2, &r2, N2, &ok2);
    if (!ok1 || !ok2)
        return 0;
    double M[3], D[3], d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = C2[k] - C1[k];
    // One plane whichever way the circles run.
    if (P->dim < 3 || std::fabs(xexact_dot(N1, N2)) > NUX_tol_parall) {
        if (P->dim > 2 && std::fabs(xexact_dot(d, N1)) > NUX_tol_dist)
            return 0;
        const double dd = xexact_dot(d, d);
        // Circles with a common centre have no line through their crossings, and dd would be a
        // divisor near zero.
        if (std::sqrt(dd) < NUX_tol_dist)
            return 0;
        // Position along d of the line through both crossings. Radii 3 and 4 at distance 5 give f
        // = 18 / 50 = 0.36, so M is 1.8 from C1 and the crossings lie 2.4 to either side.
        const double f = (dd + r1 * r1 - r2 * r2) / (2.0 * dd);
        for (int k = 0; k < 3; ++k)
            M[k] = C1[k] + f * d[k];
        xexact_cross(d, N1, D);
    } else if (!nux_x_pln_pln(C1, N1, C2, N2, M, D)) {
        return 0;
    }
    const double lD = std::sqrt(xexact_dot(D, D));
    if (lD == 0.0)
        return 0;
    for (int k = 0; k < 3; ++k)
        D[k] /= lD;
    double X[2][3] = {{0, 0, 0}, {0, 0, 0}};
    // The ray is cut with the first circle's sphere only; membership in Q is settled by the test
    // in the loop.
    const int n = nux_x_ray_sph(M, D, C1, r1, X[0], X[1], 3);
    for (int i = 0; i < n; ++i) {
        double s = 0.0, t = 0.0;
        int e1 = 0, e2 = 0;
        const int onP = nux_pt_on_bs(P, X[i], &s, NUX_tol_dist, &e1);
        const int onQ = onP ? nux_pt_on_bs(Q, X[i], &t, NUX_tol_dist, &e2) : 0;
        if ((e1 || e2) && status)
            *status = 1;
        if (onP && onQ)
            xexact_append(h, s, t, X[i], 0);
    }
    return 1;
}

} // extern "C"
