/* Circles and circular arcs. */
#include "NurbsKernel/C/curves/nux_circle.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_vec.h"

using namespace nuxcv;

namespace {

// Builds circles and arcs as rational splines in two or three dimensions, working in 3-vectors
// throughout. Three-point input is first turned into centre, radius and normal. The sweep is then
// cut into spans of at most about a quarter turn, each given by a tangent vertex, its weight and
// an end point. Spans are appended in order after the first node, with knots that add up
// approximate span lengths, and the cursor is finally set to the first node. One construction uses
// twelve degree 4 spans with even knots instead. The last functions wrap splines in curves and can
// close an arc with lines.
constexpr double kPi = 3.14159265358979323846;
constexpr double kCos45 = 0.7071067811865476;

bool dim_ok(int dim)
{
    return dim == 2 || dim == 3;
}

/* C + r (cos a U + sin a V), 3-vectors. */
void on_circle(const double *C, double r, const double *U, const double *V, double a, double *P)
{
    const double ca = std::cos(a), sa = std::sin(a);
    for (int i = 0; i < 3; ++i)
        P[i] = C[i] + r * (ca * U[i] + sa * V[i]);
}

/* Vertex and weight of the span of centre C from A to B (3-vectors). A
 * degenerate span gets the chord midpoint and weight 1; false then. */
bool span_vertex(const double *A, const double *B, const double *C, double *V, double *w)
{
    int e = 0;
    *w = -1.0;
    nux_pt_elp_vtx_3d(A, B, C, V, w, &e);
    // A weight of -1.0 after the call means that no vertex was found. The chord midpoint with
    // weight 1 then turns the span into a straight segment.
    if (*w == -1.0) {
        for (int i = 0; i < 3; ++i)
            V[i] = 0.5 * (A[i] + B[i]);
        *w = 1.0;
        return false;
    }
    return e == 0;
}

/* Fills one conic span (V, w) then E, advancing the span-length sum. */
void fill_span(NUX_SPLINE *bs, const double *prev, const double *V, double w, const double *E,
               double *L)
{
    *L += nux_fn_conic_dt(prev, V, E, w, 3);
    // L already includes this span, so it is the knot at the span's end. V brings that knot in and
    // E follows with none of its own, which makes each inner break a double knot.
    nux_set_cnode_2(bs, L, V, w);
    nux_set_cnode_2(bs, nullptr, E, 1.0);
}

/* The prologue of the three-point constructions: *err set to 0, the points
 * as 3-vectors A, B, D and their circle (centre C, radius r, normal N).
 * False with *err 1 (bad arguments) or 2 (no circle). */
bool circle_3pt(const double *P0, const double *P1, const double *P2, int dim, int *err,
                double *A, double *B, double *D, double *C, double *N, double *r)
{
    *err = 0;
    if (!dim_ok(dim) || !P0 || !P1 || !P2) {
        *err = 1;
        return false;
    }
    to3(P0, dim, A);
    to3(P1, dim, B);
    to3(P2, dim, D);
    if (nux_cir_CrN_3pt(A, B, D, 3, C, r, N) != 0) {
        *err = 2;
        return false;
    }
    return true;
}

} // namespace

extern "C" {

int nux_cir_CrN_3pt(const double *P0, const double *P1, const double *P2, int dim, double *C,
                    double *r, double *N)
{
    *r = 0.0;
    // The centre is where the perpendicular bisectors of P0P1 and P1P2 meet. For (1,0), (0,1),
    // (-1,0) the midpoints are (0.5,0.5) and (-0.5,0.5), the bisectors run along (1,1) and (-1,1),
    // and they meet at (0,0) with radius 1. The result is 0 on success, 3 without a normal, 1 or 2
    // for a vanishing bisector direction and 4 when the bisectors miss; in the last case C and r
    // are still written.
    if (nux_nrm_3pt(P0, P1, P2, dim, N) != 0)
        return 3;
    double A[3], B[3], D[3], M1[3], M2[3], D1[3], D2[3], X[3];
    to3(P0, dim, A);
    to3(P1, dim, B);
    to3(P2, dim, D);
    for (int i = 0; i < 3; ++i) {
        M1[i] = 0.5 * (A[i] + B[i]);
        M2[i] = 0.5 * (B[i] + D[i]);
    }
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = B[i] - A[i];
        v[i] = D[i] - B[i];
    }
    cross3(u, N, D1);
    cross3(v, N, D2);
    const bool ok1 = unit_n(D1, 3, NUX_tol_mach);
    const bool ok2 = unit_n(D2, 3, NUX_tol_mach);
    if (!ok2 || !ok1) {
        std::memcpy(C, P0, sizeof(double) * (size_t)dim);
        return ok2 ? 1 : 2;
    }
    const int hit = nux_x_ray_ray(M1, D1, M2, D2, X, 3);
    std::memcpy(C, X, sizeof(double) * (size_t)dim);
    *r = dist(X, B, 3);
    return hit ? 0 : 4;
}

int nux_x_ray_ray(const double *P, const double *U, const double *Q, const double *V, double *X,
                  int dim)
{
    double A[3], B[3], d = 0.0;
    if (dim < 1 || dim > 3)
        return 0;
    const int parallel = nux_dist_ray_ray(P, U, Q, V, &d, A, B, dim);
    // The midpoint of the closest points is stored whether or not the rays meet, so X counts only
    // when the result is 1.
    for (int i = 0; i < dim; ++i)
        X[i] = 0.5 * (A[i] + B[i]);
    return (!parallel && d < NUX_tol_dist) ? 1 : 0;
}

double nux_fn_conic_dt(const double *P0, const double *P1, const double *P2, double w, int dim)
{
    // t places the shoulder point (M + w P1) / (1 + w) between chord midpoint and vertex, and the
    // result is the length of the two chords through it. For a unit quarter circle w is 0.7071, t
    // 0.4142 and S (0.7071, 0.7071), giving 1.531 for an arc of 1.571. With w -1 the divisor would
    // be zero, so S stays on the chord.
    const double t = w == -1.0 ? 0.0 : w / (w + 1.0);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < dim; ++i) {
        const double M = 0.5 * (P0[i] + P2[i]);
        const double S = (1.0 - t) * M + t * P1[i];
        s1 += (P2[i] - S) * (P2[i] - S);
        s2 += (S - P0[i]) * (S - P0[i]);
    }
    return std::sqrt(s1) + std::sqrt(s2);
}

NUX_SPLINE *nux_bs_carc_radius(const double *P0, const double *P2, const double *Cin,
                               const double *Nin, double r, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    // The arc runs from P0 to P2 clockwise about Nin, seen with the normal pointing at the viewer.
    // Cin has to lie at distance r from both ends, because the ends are copied and only inner
    // points are placed with r. Coinciding ends give error 2, so a full circle cannot be made
    // here. Error 3 still returns a spline, which the caller has to free.
    if (!dim_ok(dim) || !P0 || !P2 || !Cin || !Nin) {
        *err = 1;
        return nullptr;
    }
    const double eps = NUX_tol_machsqrt;
    double A[3], B[3], C[3], N[3];
    to3(P0, dim, A);
    to3(P2, dim, B);
    to3(Cin, dim, C);
    std::memcpy(N, Nin, sizeof N);
    double chord[3], d[3], e[3];
    for (int i = 0; i < 3; ++i) {
        chord[i] = B[i] - A[i];
        e[i] = B[i] - C[i];
    }
    // N x chord points towards the middle of the arc, even beyond half a turn. With N (0,0,1),
    // from (0,1) to (1,0), the chord (1,-1) gives d along (1,1).
    cross3(N, chord, d);
    if (!unit_n(d, 3, NUX_tol_mach) || !unit_n(e, 3, NUX_tol_mach)) {
        *err = 2;
        return nullptr;
    }
    // c is the cosine of half the sweep: one span serves up to 90 degrees, two up to 180, three up
    // to 270, four beyond. eps keeps exact quarter turns in the lower class despite rounding.
    const double c = dot3(d, e);
    double pts[5][3];
    int k;
    std::memcpy(pts[0], A, sizeof A);
    if (c > kCos45 - eps) {
        k = 1;
    } else if (c > -eps) {
        k = 2;
        for (int i = 0; i < 3; ++i)
            pts[1][i] = C[i] + r * d[i];
    } else if (c > -kCos45 - eps) {
        k = 3;
        // Seen from d the arc reaches half the sweep to each side, so its thirds lie at plus and
        // minus a third of that half. A sweep of 240 degrees gives c -0.5, phi 40 degrees and
        // spans of 80 degrees.
        const double phi = std::acos(c) / 3.0;
        double nd[3];
        cross3(N, d, nd);
        for (int i = 0; i < 3; ++i) {
            pts[1][i] = C[i] + r * (std::cos(phi) * d[i] + std::sin(phi) * nd[i]);
            pts[2][i] = C[i] + r * (std::cos(phi) * d[i] - std::sin(phi) * nd[i]);
        }
    } else {
        k = 4;
        double M[3], a[3], b[3], q1[3], q3[3];
        for (int i = 0; i < 3; ++i) {
            M[i] = C[i] + r * d[i];
            a[i] = M[i] - A[i];
            b[i] = B[i] - M[i];
        }
        cross3(N, a, q1);
        cross3(N, b, q3);
        if (!unit_n(q1, 3, NUX_tol_mach) || !unit_n(q3, 3, NUX_tol_mach)) {
            *err = 2;
            return nullptr;
        }
        for (int i = 0; i < 3; ++i) {
            pts[1][i] = C[i] + r * q1[i];
            pts[2][i] = M[i];
            pts[3][i] = C[i] + r * q3[i];
        }
    }
    std::memcpy(pts[k], B, sizeof B);
    // k spans of degree 2 need 2k + 1 control points, which is the degree plus 2k - 1.
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 3, 2, 2 * k - 1, 1, 0);
    if (!bs) {
        *err = 1;
        return nullptr;
    }
    nux_set_cnode_1(bs, 0.0, pts[0], 1.0);
    double L = 0.0;
    for (int i = 1; i <= k; ++i) {
        double V[3], w;
        if (!span_vertex(pts[i - 1], pts[i], C, V, &w))
            *err = 3;
        fill_span(bs, pts[i - 1], V, w, pts[i], &L);
    }
    bs->node = bs->node0;
    return bs;
}

NUX_SPLINE *nux_bs_carc_3pt(const double *P0, const double *P1, const double *P2, int dim,
                            int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    double A[3], B[3], D[3], C[3], N[3], r;
    if (!circle_3pt(P0, P1, P2, dim, err, A, B, D, C, N, &r))
        return nullptr;
    return nux_bs_carc_radius(P0, P2, C, N, r, dim, err);
}

NUX_SPLINE *nux_bs_carc_ang(const double *Cin, const double *Nin, double r, const double *Pref,
                            double a0, double a1, int dim)
{
    if (!Cin || !Pref || !(r >= NUX_tol_dist) || !dim_ok(dim) || (dim == 3 && !Nin))
        return nullptr;
    // The angle whose arc is as long as the distance tolerance. Shorter sweeps are refused, and
    // those that reach or pass a full turn are set to exactly one turn. A negative sweep runs
    // clockwise in 2D and is refused in 3D.
    const double delta = NUX_tol_dist / r;
    double s = a1 - a0;
    bool full = false;
    if (dim == 2) {
        if (std::fabs(s) < delta)
            return nullptr;
        if (std::fabs(s) > 2.0 * kPi - delta) {
            s = s <= 0.0 ? -2.0 * kPi : 2.0 * kPi;
            full = true;
        }
    } else {
        if (s < delta)
            return nullptr;
        if (s > 2.0 * kPi - delta) {
            s = 2.0 * kPi;
            full = true;
        }
    }
    double C[3], g[3], u[3], v[3];
    to3(Cin, dim, C);
    to3(Pref, dim, g);
    for (int i = 0; i < 3; ++i)
        g[i] -= C[i];
    if (dim == 3) {
        // v x N is the part of g in the circle's plane, so Pref only gives the direction of angle
        // 0 and need not lie on the circle; a Pref on the axis gives null. Angles increase
        // counterclockwise about Nin, the opposite sense to nux_bs_carc_radius.
        cross3(Nin, g, v);
        if (!unit_n(v, 3, NUX_tol_mach))
            return nullptr;
        cross3(v, Nin, u);
        if (!unit_n(u, 3, NUX_tol_mach))
            return nullptr;
    } else {
        std::memcpy(u, g, sizeof g);
        if (!unit_n(u, 2, NUX_tol_mach))
            return nullptr;
        u[2] = 0.0;
        v[0] = -u[1];
        v[1] = u[0];
        v[2] = 0.0;
    }
    const double sweep = std::fabs(a1 - a0);
    int k;
    if (sweep < 0.5 * kPi + delta)
        k = 1;
    else if (sweep < kPi + delta)
        k = 2;
    else if (sweep < 1.5 * kPi + delta)
        k = 3;
    else
        k = 4;
    // q keeps the sign of the sweep while k came from its size alone: a turn of -2 pi has k 4 and
    // q -pi/2.
    const double q = s / k;
    double E[5][3];
    for (int i = 0; i <= k; ++i) {
        on_circle(C, r, u, v, a0 + i * q, E[i]);
        nux_V_true_up(E[i], E[i], 3);
    }
    // Copying the first point closes a full turn bit for bit, which sine and cosine of the two
    // angles need not do.
    if (full)
        std::memcpy(E[k], E[0], sizeof E[0]);
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 3, 2, 2 * k - 1, 1, 0);
    if (!bs)
        return nullptr;
    nux_set_cnode_1(bs, 0.0, E[0], 1.0);
    // The end tangents meet at distance r / w from the centre on the span's bisector. For r 1 and
    // q 90 degrees w is 0.7071, the distance 1.4142 and V (1, 1) when the span starts on the x
    // axis.
    const double w = std::cos(0.5 * q);
    double L = 0.0;
    for (int i = 1; i <= k; ++i) {
        double m[3], V[3];
        for (int j = 0; j < 3; ++j)
            m[j] = 0.5 * (E[i - 1][j] + E[i][j]) - C[j];
        if (!unit_n(m, 3, NUX_tol_mach)) {
            nux_delete(&bs);
            return nullptr;
        }
        for (int j = 0; j < 3; ++j)
            V[j] = C[j] + (r / w) * m[j];
        nux_V_true_up(V, V, 3);
        fill_span(bs, E[i - 1], V, w, E[i], &L);
    }
    bs->node = bs->node0;
    bs->form = -2;
    return bs;
}

NUX_SPLINE *nux_bs_carc_ang_2d(const double *C, double r, const double *Pref, double a0,
                               double a1)
{
    return nux_bs_carc_ang(C, nullptr, r, Pref, a0, a1, 2);
}

NUX_SPLINE *nux_bs_carc_ang_3d(const double *C, const double *N, double r, const double *Pref,
                               double a0, double a1)
{
    return nux_bs_carc_ang(C, N, r, Pref, a0, a1, 3);
}

NUX_SPLINE *nux_bs_cir_3pt(const double *P0, const double *P1, const double *P2, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    double A[3], B[3], D[3], C[3], N[3], r;
    if (!circle_3pt(P0, P1, P2, dim, err, A, B, D, C, N, &r))
        return nullptr;
    double e[3], f[3];
    for (int i = 0; i < 3; ++i)
        e[i] = C[i] - A[i];
    if (!unit_n(e, 3, NUX_tol_mach)) {
        *err = 2;
        return nullptr;
    }
    cross3(N, e, f);
    if (!unit_n(f, 3, NUX_tol_mach)) {
        *err = 2;
        return nullptr;
    }
    double pts[5][3];
    std::memcpy(pts[0], A, sizeof A);
    // e points from P0 to the centre, so the circle starts at P0, passes +f, the opposite point
    // and -f, and ends on an exact copy of P0. P1 and P2 matter only through the circle and its
    // normal.
    for (int i = 0; i < 3; ++i) {
        pts[1][i] = C[i] + r * f[i];
        pts[2][i] = C[i] + r * e[i];
        pts[3][i] = C[i] - r * f[i];
    }
    std::memcpy(pts[4], A, sizeof A);
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 3, 2, 7, 1, 1);
    if (!bs) {
        *err = 1;
        return nullptr;
    }
    nux_set_cnode_1(bs, 0.0, pts[0], 1.0);
    double L = 0.0;
    for (int i = 1; i <= 4; ++i) {
        double V[3], w;
        if (!span_vertex(pts[i - 1], pts[i], C, V, &w))
            *err = 3;
        fill_span(bs, pts[i - 1], V, w, pts[i], &L);
    }
    bs->node = bs->node0;
    bs->form = -2;
    return bs;
}

NUX_SPLINE *nux_bs_cir_CrN(const double *Cin, double r, double *Nio, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!Cin || !(r > NUX_tol_dist)) {
        *err = 1;
        return nullptr;
    }
    double N[3];
    if (dim == 3) {
        // The caller's normal is normalised in place, so it changes even when a later step fails.
        if (!Nio || !unit_n(Nio, 3, NUX_tol_mach)) {
            *err = 2;
            return nullptr;
        }
        std::memcpy(N, Nio, sizeof N);
    } else if (dim == 2) {
        N[0] = N[1] = 0.0;
        N[2] = 1.0;
    } else {
        *err = 4;
        return nullptr;
    }
    double U[3], u[3], v[3], C[3];
    if (!nux_V_basis_3d(N, U, u, v)) {
        *err = 2;
        return nullptr;
    }
    to3(Cin, dim, C);
    double A[3], B[3], D[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = C[i] + r * v[i];
        B[i] = C[i] + r * u[i];
        D[i] = C[i] - r * u[i];
    }
    int e = 0;
    NUX_SPLINE *bs = nux_bs_cir_3pt(A, B, D, dim, &e);
    // Any inner error becomes 3, and a spline may still come back with that code, so the caller
    // has to check both.
    if (e != 0)
        *err = 3;
    return bs;
}

NUX_SPLINE *nux_bs_arclen_cir_3pt(const double *P0, const double *P1, const double *P2, int dim,
                                  int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    double A[3], B[3], D[3], C[3], N[3], r;
    if (!circle_3pt(P0, P1, P2, dim, err, A, B, D, C, N, &r))
        return nullptr;
    double e[3], f[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = A[i] - C[i];
        // Turning the normal round makes on_circle, which runs from e to N x e, go the same way as
        // nux_bs_cir_3pt.
        N[i] = -N[i];
    }
    if (!unit_n(e, 3, NUX_tol_mach)) {
        *err = 2;
        return nullptr;
    }
    cross3(N, e, f);
    if (!unit_n(f, 3, NUX_tol_mach)) {
        *err = 2;
        return nullptr;
    }
    double P[12][3];
    for (int i = 0; i < 12; ++i) {
        P[i][0] = P[i][1] = P[i][2] = 0.0;
        on_circle(C, r, e, f, i * kPi / 6.0, P[i]);
    }
    const double h = kPi / 12.0;
    double a = 0.2 * h;
    if (a > 1.0)
        a = 1.0;
    if (a < -1.0)
        a = -1.0;
    const double c = std::cos(a);
    const double Dn = 8.0 * c * c * c - 4.0 * c - 1.0;
    if (Dn < NUX_tol_mach) {
        *err = 3;
        return nullptr;
    }
    // x only sets how the parameter runs within a span: the quartic is the conic reparameterised
    // by x, so it stays on the circle for any positive x, and x 1 would be plain degree elevation.
    // Here a is about 0.0524 and x about 1.0115.
    const double x = (4.0 + c - 2.0 * c * c * c) / Dn;
    const double x2 = x * x;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 3, 4, 45, 1, 0);
    if (!bs)
        return nullptr;
    nux_set_cnode_1(bs, 0.0, P[0], 1.0);
    for (int i = 0; i < 12; ++i) {
        const double *Pa = P[i], *Pb = P[(i + 1) % 12];
        double V[3], wv;
        if (!span_vertex(Pa, Pb, C, V, &wv)) {
            *err = 1;
            break;
        }
        const double ab = dist(Pa, Pb, 3), dA = dist(Pa, V, 3), dB = dist(Pb, V, 3);
        if (2.0 * ab * dA <= NUX_tol_mach) {
            *err = 1;
            break;
        }
        // The law of cosines gives the cosine of the angle at Pa between chord and tangent, which
        // is half the span's sweep: 15 degrees, so w is about 0.9659.
        const double w = (ab * ab + dA * dA - dB * dB) / (2.0 * ab * dA);
        const double W = x2 * (1.0 + w) + w;
        double Q1[3], Q2[3], Q3[3];
        for (int j = 0; j < 3; ++j) {
            Q1[j] = (Pa[j] + w * V[j]) / (1.0 + w);
            Q2[j] = (x2 * (Pa[j] + Pb[j]) + 2.0 * w * (1.0 + x2) * V[j]) / (2.0 * W);
            Q3[j] = (Pb[j] + w * V[j]) / (1.0 + w);
        }
        // Equal spans get equal knot steps from 0 to 1, so parameter 0.25 falls 90 degrees from
        // P0.
        const double knot = (i + 1) / 12.0;
        nux_set_cnode_2(bs, &knot, Q1, x * (1.0 + w) / 2.0);
        nux_set_cnode_2(bs, nullptr, Q2, W / 3.0);
        nux_set_cnode_2(bs, nullptr, Q3, x * (1.0 + w) / 2.0);
        nux_set_cnode_2(bs, nullptr, Pb, 1.0);
    }
    if (*err) {
        nux_delete(&bs);
        return nullptr;
    }
    bs->node = bs->node0;
    return bs;
}

NUX_CURVE *nux_crv_carc_3pt(const double *P0, const double *P1, const double *P2, int dim,
                            int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    NUX_SPLINE *bs = nux_bs_carc_3pt(P0, P1, P2, dim, err);
    // Error 3 comes with a spline, so it has to be freed before null is returned.
    if (*err > 0) {
        if (bs)
            nux_delete(&bs);
        return nullptr;
    }
    return bs ? nux_crv_bs(bs) : nullptr;
}

NUX_CURVE *nux_crv_carc_3pt_cls(const double *P0, const double *P1, const double *P2, int type,
                                int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    NUX_SPLINE *arc = nux_bs_carc_3pt(P0, P1, P2, dim, err);
    if (*err > 0 || !arc) {
        if (arc)
            nux_delete(&arc);
        return nullptr;
    }
    NUX_CURVE *crv = nux_bld_crv(dim);
    nux_crv_app_bs(crv, arc);
    // Type 1 closes with the chord from P2 to P0, type 2 with the radii from P2 to the centre and
    // on to P0; other values leave the arc as it is. The lines are appended head to tail, and ends
    // that already coincide get none.
    if (type > 0 && dist(P0, P2, dim) > NUX_tol_dist) {
        if (type == 1) {
            NUX_SPLINE *ln = nux_bs_line_2pt(P2, P0, dim);
            if (ln)
                nux_crv_app_bs(crv, ln);
        } else if (type == 2) {
            double A[3], B[3], D[3], C[3], N[3], r;
            to3(P0, dim, A);
            to3(P1, dim, B);
            to3(P2, dim, D);
            // The arc builder does not hand out its centre, so the circle is computed again from
            // the same points.
            if (nux_cir_CrN_3pt(A, B, D, 3, C, &r, N) != 0) {
                *err = 4;
                nux_delete(&crv);
                return nullptr;
            }
            NUX_SPLINE *l1 = nux_bs_line_2pt(P2, C, dim);
            NUX_SPLINE *l2 = nux_bs_line_2pt(C, P0, dim);
            if (l1)
                nux_crv_app_bs(crv, l1);
            if (l2)
                nux_crv_app_bs(crv, l2);
        }
    }
    nux_set_form_crv_invalid(crv);
    return crv;
}

NUX_CURVE *nux_crv_carc_ang(const double *C, const double *N, double r, const double *Pref,
                            double a0, double a1, int dim)
{
    NUX_SPLINE *bs = nux_bs_carc_ang(C, N, r, Pref, a0, a1, dim);
    return bs ? nux_crv_bs(bs) : nullptr;
}

} // extern "C"
