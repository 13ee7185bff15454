/* Conic classification and properties, implicit conics, conic builders and
 * the conic chain fit, with the shoulder and tangent solvers they share. */
#include "NurbsKernel/C/curves/nux_conic.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"

using namespace nuxcv;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Twice the signed area spanned by a and b: positive when b lies counterclockwise of a, so (1, 0)
// and (0, 1) give 1. The shoulder solvers rely on the sign as well as the size, so the argument
// order matters.
double wedge2(const double *a, const double *b)
{
    return a[0] * b[1] - a[1] * b[0];
}

/* Triple product [N, a, b] = N . (a x b). */
double trip(const double *N, const double *a, const double *b)
{
    double c[3];
    cross3(a, b, c);
    return dot3(N, c);
}

// Takes w as the middle weight of a conic whose end weights are both 1. Below 1 the span is
// elliptic (4), above 1 hyperbolic (5), and within NUX_tol_mach10 of 1 parabolic (2). A circle is
// reported as 4 here, since the weight alone cannot tell the two apart.
int type_from_w(double w)
{
    if (w < 1.0 - NUX_tol_mach10)
        return 4;
    if (w > 1.0 + NUX_tol_mach10)
        return 5;
    return 2;
}

// Nulls the two pointers that span_rec compares, so that an uninitialised record on the stack
// cannot pass for one already filled.
void clear_rec(NUX_SPAN_PRO *r)
{
    r->type = 0;
    r->dim = 0;
    r->bs = nullptr;
    r->node = nullptr;
}

/* The record for bs's current span: the caller's when it already holds
 * that span, else classified afresh (into local when rec is null). */
NUX_SPAN_PRO *span_rec(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_SPAN_PRO *local)
{
    if (!rec) {
        clear_rec(local);
        rec = local;
    }
    // The record is keyed by the addresses of the spline and its current node. Control points or
    // weights edited in place do not change that key, so a caller that keeps a record across such
    // an edit must clear it first or it will read the old values.
    if (!(rec->bs == bs && rec->node == bs->node && rec->bs))
        nux_q_sp_pro(bs, rec);
    return rec;
}

/* The span record of bs when its conic is of the given type, else null;
 * *err (optional) set to 0 first. */
NUX_SPAN_PRO *typed_rec(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_SPAN_PRO *local, int *err, int type)
{
    if (err)
        *err = 0;
    if (!bs)
        return nullptr;
    NUX_SPAN_PRO *r = span_rec(bs, rec, local);
    // A span of another type gives null while err stays 0, so callers see "not this kind of conic"
    // and not a failure.
    return r->type == type ? r : nullptr;
}

/* Centre of an ellipse or hyperbola span, f = 2 l / m; a 3-vector. */
void central_centre(const NUX_SPAN_PRO *r, double f, double *Cc)
{
    Cc[0] = Cc[1] = Cc[2] = 0.0;
    // The centre lies on the line from P1 through the middle of the chord, because c + d points
    // from P1 along it. For the quarter circle (1,0), (1,1), (0,1) with middle weight sqrt(1/2), l
    // = 0.5 and m = 1, so f = 1, c + d = (-1,-1) and the centre comes out at (0,0).
    for (int i = 0; i < r->dim; ++i)
        Cc[i] = r->P1[i] + f * (r->c[i] + r->d[i]);
}

/* Turns the axis G so that it points from the centre towards P2. */
void toward_P2(const NUX_SPAN_PRO *r, const double *Cc, double *G)
{
    double pc = 0.0;
    for (int i = 0; i < r->dim; ++i)
        pc += (r->P2[i] - Cc[i]) * G[i];
    // An axis direction is determined only up to sign. Fixing it by P2 puts the vertex that
    // nux_pro_hyp derives from G on the branch that holds the span.
    if (pc < 0.0)
        for (int i = 0; i < 3; ++i)
            G[i] = -G[i];
}

void put(const double *src, double *dst, int n)
{
    if (dst)
        std::memcpy(dst, src, sizeof(double) * (size_t)n);
}

/* Axis direction of a central conic span for the root lambda. */
bool axis_dir(const NUX_SPAN_PRO *r, double lambda, double *G)
{
    const double mp = lambda * r->cc - 2.0 * r->l * r->h;
    const double np = lambda * r->dd - 2.0 * r->l * r->h;
    const double op = (2.0 * r->l - 1.0) * r->h - lambda * r->cd;
    double al, be;
    // The direction al * c + be * d can be read from either row of a singular 2x2 system. Taking
    // the row with the larger diagonal entry avoids dividing out a row that has nearly vanished
    // through cancellation.
    if (std::fabs(mp) >= std::fabs(np)) {
        al = op;
        be = mp;
    } else {
        al = np;
        be = op;
    }
    const double len2 = al * al * r->cc + 2.0 * al * be * r->cd + be * be * r->dd;
    // On a circle both rows vanish, since every direction is an axis, and the length is zero. Type
    // 3 therefore has to be separated from type 4 before the axes are asked for.
    if (!(len2 > 0.0))
        return false;
    const double s = 1.0 / std::sqrt(len2);
    for (int i = 0; i < 3; ++i)
        G[i] = s * (al * r->c[i] + be * r->d[i]);
    return true;
}

/* Point of the ellipse C + cos th A1 + sin th A2 and its unit tangent. */
void ell_point(const double *C, const double *A1, const double *A2, double th, int dim, double *P)
{
    const double c = std::cos(th), s = std::sin(th);
    for (int i = 0; i < dim; ++i)
        P[i] = C[i] + c * A1[i] + s * A2[i];
}

// Differentiates the ellipse by its angle and scales the result to unit length. It fails when the
// derivative is shorter than NUX_tol_mach, as happens at the end of a flattened ellipse whose
// second axis is zero.
bool ell_tangent(const double *A1, const double *A2, double th, int dim, double *T)
{
    const double c = std::cos(th), s = std::sin(th);
    for (int i = 0; i < dim; ++i)
        T[i] = -s * A1[i] + c * A2[i];
    return unit_n(T, dim, NUX_tol_mach);
}

/* One elliptic span through the tangent intersection and the point at the
 * middle angle. */
NUX_SPLINE *ell_span(const double *C, const double *A1, const double *A2, double a, double b,
                     int dim)
{
    // Zeroed: the tangents fill dim entries, which gcc cannot bound.
    double Q0[3], Q2[3], T0[3] = {0, 0, 0}, T2[3] = {0, 0, 0}, V[3], S[3];
    ell_point(C, A1, A2, a, dim, Q0);
    ell_point(C, A1, A2, b, dim, Q2);
    if (!ell_tangent(A1, A2, a, dim, T0) || !ell_tangent(A1, A2, b, dim, T2))
        return nullptr;
    // The end tangents must meet, so the sweep from a to b has to stay below pi; at pi they are
    // parallel. Callers keep to this: nux_bs_ell cuts pieces of about a quarter turn and
    // nux_bs_small_ell widens to at most 1.05 radians.
    nux_x_ray_ray(Q0, T0, Q2, T2, V, dim);
    ell_point(C, A1, A2, 0.5 * (a + b), dim, S);
    return nux_bs_sho_conic(Q0, V, Q2, S, dim);
}

/* Value of the implicit conic at (x, y). */
double conic_at(const double *k, double x, double y)
{
    return k[0] * x * x + k[1] * x * y + k[2] * y * y + k[3] * x + k[4] * y + k[5];
}

// State shared by the whole recursion of pcrv_rec. It is passed by reference so that the interval
// count covers both halves of each split and not just one path down the tree.
struct Pcrv {
    nux_conic_crv_fn f;
    void *data;
    int dim;
    int intervals; /* intervals looked at so far */
};

NUX_SPLINE *pcrv_rec(double t0, double t1, Pcrv &ctx, int *err, int depth);

} // namespace

extern "C" {

/* ======================================================= 14.124 helpers */

int nux_q_sign_3v(double a, double b, double c)
{
    if (a >= 0.0 && b > 0.0 && c >= 0.0)
        return 1;
    // Three zeros pass this test, so a result of 1 says that the signs agree but not that the
    // arguments differ from zero.
    if (a <= 0.0 && b <= 0.0 && c <= 0.0)
        return 1;
    return 0;
}

// Finds rho for the conic with ends A and C and tangent corner B that passes through X, from the
// areas of the triangles X forms with the sides. It returns 1 when X gave the value; otherwise rho
// keeps the default 0.5, which is a parabola.
int nux_set_rho_sh3d(const double *A, const double *B, const double *C, const double *X,
                     double *rho)
{
    *rho = 0.5;
    double ca[3], ba[3], bx[3], ax[3], cx[3], v[3];
    for (int i = 0; i < 3; ++i) {
        ca[i] = C[i] - A[i];
        ba[i] = B[i] - A[i];
        bx[i] = B[i] - X[i];
        ax[i] = A[i] - X[i];
        cx[i] = C[i] - X[i];
    }
    cross3(ca, ba, v);
    const double S = std::sqrt(dot3(v, v));
    cross3(bx, ax, v);
    const double Sab = std::sqrt(dot3(v, v));
    cross3(cx, bx, v);
    const double Sbc = std::sqrt(dot3(v, v));
    cross3(ax, cx, v);
    const double Sac = std::sqrt(dot3(v, v));
    // For X inside the triangle the three part areas add up to S, so no two of them can exceed it.
    // Beyond the side AC, for instance, Sab + Sbc equals S + Sac and the point is refused.
    if (S < Sac + Sbc || S < Sab + Sbc || S < Sab + Sac)
        return 0;
    if (Sab < 0.001 * S || Sbc < 0.001 * S || Sac < 0.001 * S)
        return 0;
    // The middle weight would be Sac / (2e), and rho = w / (1 + w) gives the quotient used here.
    // With X at the centroid the three areas are equal, so w = 1/2 and rho = 1/3.
    const double e = std::sqrt(Sab * Sbc);
    if (2.0 * e + Sac < NUX_tol_mach10)
        return 0;
    *rho = Sac / (2.0 * e + Sac);
    return 1;
}

// Sets rho and t from a point X seen from the corner B. Mode 0, or X at B, leaves both at 0.5;
// mode 1 measures along the median from B; any other mode uses the point where the line from B
// through X cuts the chord AC.
int nux_set_rho_rs(const double *A, const double *C, int mode, const double *B, const double *X,
                   double h, double *rho, double *t)
{
    *rho = 0.5;
    *t = 0.5;
    if (dist2(X, B, 3) <= NUX_tol_dist2 || mode == 0)
        return 0;
    if (mode == 1) {
        double m[3], xb[3];
        for (int i = 0; i < 3; ++i) {
            m[i] = 0.5 * (A[i] + C[i]) - B[i];
            xb[i] = X[i] - B[i];
        }
        const double mm = dot3(m, m);
        // The projection of X on the median, as a fraction of the way from B to the chord middle.
        // When B lies on the chord middle the median has no length and 0.5 stands in.
        double r = std::fabs(mm) < NUX_tol_mach ? 0.5 : dot3(xb, m) / mm;
        // A fraction inside (0.1, 0.9) is stored even if X lies off the median. The return value
        // then tells whether X really is at that point, so a result of 0 does not imply rho = 0.5.
        if (r > 0.1 && r < 0.9) {
            *rho = r;
            double Y[3];
            for (int i = 0; i < 3; ++i)
                Y[i] = B[i] + r * m[i];
            return dist2(X, Y, 3) <= NUX_tol_dist2 ? 1 : 0;
        }
        *rho = 0.5;
        return 0;
    }
    double w[3], d[3], b[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = X[i] - B[i];
        d[i] = C[i] - A[i];
        b[i] = A[i] - B[i];
    }
    const double ww = dot3(w, w), wd = dot3(w, d), dd = dot3(d, d);
    double Lu[2];
    // The unknowns satisfy B + Lu[0] * w = A + Lu[1] * d, written as two equations by taking
    // products with w and d. Lu[1] is the position on the chord, and 1 / Lu[0] is how far X lies
    // from B towards that position.
    if (nux_slv_2x2(Lu, ww, -wd, dot3(b, w), wd, -dd, dot3(b, d)) && Lu[0] != 0.0) {
        const double tt = Lu[1], r = 1.0 / Lu[0];
        if (r > 0.1 && r < 0.9 && tt > 0.0 && tt < 1.0) {
            const double len = std::sqrt(dd);
            double tv = tt;
            // Moves t towards the chord middle by a distance of 2h without passing it. With len =
            // 10 and h = 0.5 the step is 0.1, so 0.2 becomes 0.3 and 0.42 stops at 0.5. Values
            // from 0.45 to 0.55 stay put, and a chord shorter than 2h gives 0.5 outright.
            if (len < 2.0 * h) {
                tv = 0.5;
            } else {
                const double s = 2.0 * h / len;
                if (tv < 0.45) {
                    tv += s;
                    if (tv > 0.5)
                        tv = 0.5;
                } else if (tv > 0.55) {
                    tv -= s;
                    if (tv < 0.5)
                        tv = 0.5;
                }
            }
            *rho = r;
            *t = tv;
            return 1;
        }
    }
    *rho = 0.5;
    *t = 0.5;
    return 0;
}

// Finds the middle control point and weight of a plane conic from P0 to P2 through X. The given
// tangents are tried first; if they do not meet, or X leads to an unusable weight, a control point
// is built from X and the chord alone and the tangents are dropped.
void nux_set_Pw1_sh2d(const double *P0, const double *T0, const double *X, const double *P2,
                      const double *T2, double *P1, double *w, int *status)
{
    if (status)
        *status = 0;
    double T[2];
    auto areas = [&](double *A1, double *A2, double *A3) {
        const double p2x[2] = {P2[0] - X[0], P2[1] - X[1]};
        const double tx[2] = {T[0] - X[0], T[1] - X[1]};
        const double p0x[2] = {P0[0] - X[0], P0[1] - X[1]};
        *A1 = wedge2(p2x, tx);
        *A2 = wedge2(p0x, p2x);
        *A3 = wedge2(tx, p0x);
    };
    if (nux_tri_rayray(P0, T0, P2, T2, T, 2)) {
        double A1, A2, A3;
        areas(&A1, &A2, &A3);
        if (nux_q_sign_3v(A1, A2, A3) && std::fabs(A1) > NUX_tol_mach10 &&
            std::fabs(A2) > NUX_tol_mach10 && std::fabs(A3) > NUX_tol_mach10) {
            // A2 belongs to the triangle opposite the control point, A1 and A3 to the ones beside
            // it. Their ratio is the middle weight for end weights of 1, and it holds for any
            // point of the conic, so X need not be the shoulder.
            const double ww = std::fabs(A2) / (2.0 * std::sqrt(std::fabs(A1) * std::fabs(A3)));
            if (ww >= 0.01 && ww <= 99.0) {
                P1[0] = T[0];
                P1[1] = T[1];
                *w = ww;
                return;
            }
        }
    }
    const double c[2] = {P2[0] - P0[0], P2[1] - P0[1]};
    const double cc = c[0] * c[0] + c[1] * c[1];
    if (std::fabs(cc) < NUX_tol_mach10) {
        // With P0 and P2 together there is no chord to project on. This exit reports through
        // status and leaves P1 and w unwritten, so the caller has to look at status before using
        // them.
        nux_error(1349, 1, NUX_ERR_DEGENERATE, 2, status);
        return;
    }
    // F is the foot of the perpendicular from X to the chord, and T its mirror image in X, which
    // places X halfway between chord and control point.
    const double f = ((P0[0] - X[0]) * c[0] + (P0[1] - X[1]) * c[1]) / cc;
    const double F[2] = {P0[0] - f * c[0], P0[1] - f * c[1]};
    T[0] = X[0] + (X[0] - F[0]);
    T[1] = X[1] + (X[1] - F[1]);
    double A1, A2, A3, ww = 1.0;
    areas(&A1, &A2, &A3);
    if (nux_q_sign_3v(A1, A2, A3) && std::fabs(A1) > NUX_tol_mach10 &&
        std::fabs(A2) > NUX_tol_mach10 && std::fabs(A3) > NUX_tol_mach10) {
        // With F at a fraction s of the chord this weight equals 1 / (2 sqrt(s (1 - s))): 1 for s
        // = 0.5 and 1.25 for s = 0.2. If F falls outside the chord the signs differ and the weight
        // stays 1.
        ww = std::fabs(A2) / (2.0 * std::sqrt(std::fabs(A1) * std::fabs(A3)));
        if (!(ww >= 0.01 && ww <= 99.0))
            ww = 1.0;
    }
    P1[0] = T[0];
    P1[1] = T[1];
    *w = ww;
}

// The space counterpart of nux_set_Pw1_sh2d, with areas signed by the normal N. It differs in one
// rule: once the tangents meet, their intersection is kept as P1, and an unusable X only sets the
// weight to 1.
void nux_set_Pw1_sh3d(const double *P0, const double *T0, const double *X, const double *P2,
                      const double *T2, const double *N, double *P1, double *w, int *status)
{
    if (status)
        *status = 0;
    double T[3];
    if (nux_tri_rayray(P0, T0, P2, T2, T, 3)) {
        double p2x[3], tx[3], p0x[3];
        for (int i = 0; i < 3; ++i) {
            p2x[i] = P2[i] - X[i];
            tx[i] = T[i] - X[i];
            p0x[i] = P0[i] - X[i];
        }
        const double A1 = trip(N, p2x, tx), A2 = trip(N, p0x, p2x), A3 = trip(N, tx, p0x);
        double ww = 1.0;
        if (nux_q_sign_3v(A1, A2, A3)) {
            const double sum = std::fabs(A1) + std::fabs(A2) + std::fabs(A3);
            // A triangle below a thousandth of the total means X sits almost on a side, where the
            // quotient would run towards zero or infinity.
            if (!(std::fabs(A1) < 0.001 * sum || std::fabs(A2) < 0.001 * sum ||
                  std::fabs(A3) < 0.001 * sum))
                ww = std::fabs(A2) / (2.0 * std::sqrt(std::fabs(A1) * std::fabs(A3)));
        }
        std::memcpy(P1, T, sizeof T);
        *w = ww;
        return;
    }
    double d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = P2[i] - P0[i];
    const double dd = dot3(d, d);
    if (dd < NUX_tol_dist2) {
        nux_error(1375, 1, NUX_ERR_DEGENERATE, 3, status);
        return;
    }
    double px[3];
    for (int i = 0; i < 3; ++i)
        px[i] = P0[i] - X[i];
    const double f = dot3(px, d) / dd;
    double F[3], M[3];
    for (int i = 0; i < 3; ++i) {
        F[i] = P0[i] - f * d[i];
        M[i] = 0.5 * (P0[i] + P2[i]);
    }
    *w = 1.0;
    // With w = 1 the middle of the span is (P0 + 2 P1 + P2) / 4. Choosing P1 = 2X - M makes that X
    // exactly, so the parabola passes through X at half parameter. A point X on the chord gives
    // the straight span with P1 at the chord middle.
    if (dist2(X, F, 3) <= NUX_tol_dist2) {
        std::memcpy(P1, M, sizeof M);
    } else {
        for (int i = 0; i < 3; ++i)
            P1[i] = X[i] + (X[i] - M[i]);
    }
}

// Turns a corner description into the inner control points and weights of a rational cubic. P1 and
// P2 are read as corners and overwritten with the result, and rho must stay below 1 because 1 -
// rho divides. Points have three coordinates.
void nux_set_Pw12_rBez(double rho, double t, const double *P0, double *P1, double *P2,
                       const double *P3, double *w1, double *w2)
{
    // For rho = 0.5 and t = 0.5: k = 3, f = 0, g = f2 = 3, c = 2/3 and l = a = 1/3, so both
    // weights are 1. If P1 and P2 enter as the same corner B, they leave as (P0 + 2B) / 3 and (P3
    // + 2B) / 3, which is the parabola raised to degree 3.
    const double k = (1.0 + rho) / (1.0 - rho);
    const double f = rho * (1.0 - 2.0 * t);
    const double g = k * (1.0 + f) + 2.0 * t * f;
    const double h = 1.0 - t;
    const double f2 = k * (1.0 - f) - 2.0 * f * h;
    const double c = ((g * h + t * f2) * 2.0 / k + (g + f2)) * rho * t / f2;
    const double l = 1.0 - c;
    const double a = f2 * l / g;
    const double h2 = h * l + t * a;
    *w1 = l * (k / 3.0) / h2;
    *w2 = a * (k / 3.0) / h2;
    for (int i = 0; i < 3; ++i) {
        P1[i] = a * P0[i] + (1.0 - a) * P1[i];
        P2[i] = l * P3[i] + c * P2[i];
    }
}

// Tangent, at one of three points, of the circle through them: at A for mode 0, at B for mode 1,
// at C otherwise. The points are renamed in cyclic order, which keeps the direction of travel from
// A over B to C in each mode.
void nux_set_cir_tan_3pt(int mode, const double *A, const double *B, const double *C, double *T,
                         int dim, int *status)
{
    if (status)
        *status = 0;
    const double *P, *Q, *R;
    if (mode == 0) {
        P = A;
        Q = B;
        R = C;
    } else if (mode == 1) {
        P = B;
        Q = C;
        R = A;
    } else {
        P = C;
        Q = A;
        R = B;
    }
    double p[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0};
    if (dim > 4)
        dim = 4;
    double pp = 0.0, qq = 0.0, qr = 0.0;
    for (int i = 0; i < dim; ++i) {
        p[i] = Q[i] - P[i];
        q[i] = P[i] - R[i];
        pp += p[i] * p[i];
        qq += q[i] * q[i];
        qr += (Q[i] - R[i]) * (Q[i] - R[i]);
    }
    qr = std::sqrt(qr);
    if (pp >= NUX_tol_dist2 && qq >= NUX_tol_dist2 && qr >= NUX_tol_dist) {
        // Dividing by the three side lengths makes T a unit vector without a further root. For
        // (1,0), (0,1), (-1,0) in mode 0: p = (-1,1), q = (2,0), pp = 2, qq = 4 and s = 4, so T =
        // (0,1).
        const double s = std::sqrt(pp) * std::sqrt(qq) * qr;
        for (int i = 0; i < dim; ++i)
            T[i] = (pp * q[i] + qq * p[i]) / s;
        return;
    }
    if (status)
        *status = 1;
    // When two of the points coincide no circle is defined, and the longer of the two differences
    // serves as direction. It is not scaled, so status 1 also tells the caller that T need not
    // have unit length.
    const double *L = pp > qq ? p : q;
    for (int i = 0; i < dim; ++i)
        T[i] = L[i];
}

// End tangent of the cubic that interpolates four points at chord length parameters, at A for mode
// 0 and at D otherwise. Status 1 means that the points coincide and T is zero; status 2 means that
// a point was dropped and a circle tangent took its place.
void nux_set_cub_dP_4pt(int mode, const double *A, const double *B, const double *C,
                        const double *D, double *T, int dim, int *status)
{
    if (status)
        *status = 0;
    const double d1 = dist(A, B, dim), d2 = dist(B, C, dim), d3 = dist(C, D, dim);
    const double L = d1 + d2 + d3;
    if (L < NUX_tol_mach) {
        if (status)
            *status = 1;
        for (int i = 0; i < dim; ++i)
            T[i] = 0.0;
        return;
    }
    const double s = d1 / L, c = (d1 + d2) / L;
    // Two neighbouring parameters that coincide would make the determinant below vanish. One of
    // the close pair is dropped: B if it is near A or C, otherwise C.
    if (s < NUX_tol_mach || c - s < NUX_tol_mach || 1.0 - c < NUX_tol_mach) {
        const bool dropB = s < NUX_tol_mach || c - s < NUX_tol_mach;
        const double *M = dropB ? C : B;
        nux_set_cir_tan_3pt(mode == 0 ? 0 : 2, A, M, D, T, dim, nullptr);
        if (status)
            *status = 2;
        return;
    }
    auto b1 = [](double x) { return 3.0 * x * (1.0 - x) * (1.0 - x); };
    auto b2 = [](double x) { return 3.0 * x * x * (1.0 - x); };
    // The Bernstein values at s and c give two equations for the two inner control points. The
    // determinant equals 9 s c (1 - s)(1 - c)(c - s), which is positive as long as 0 < s < c < 1,
    // the order the test above secures.
    const double det = b1(s) * b2(c) - b2(s) * b1(c);
    const double s3 = (1.0 - s) * (1.0 - s) * (1.0 - s), c3 = (1.0 - c) * (1.0 - c) * (1.0 - c);
    for (int i = 0; i < dim; ++i) {
        const double R1 = B[i] - s3 * A[i] - s * s * s * D[i];
        const double R2 = C[i] - c3 * A[i] - c * c * c * D[i];
        if (mode == 0) {
            const double P1 = (b2(c) * R1 - b2(s) * R2) / det;
            T[i] = P1 - A[i];
        } else {
            const double P2 = (b1(s) * R2 - b1(c) * R1) / det;
            T[i] = D[i] - P2;
        }
    }
    unit_n(T, dim, 0.0);
}

// Unit normal of the plane through A, B, C, taken as (A - B) x (C - B). The points therefore run
// clockwise about it: (1,0), (0,1), (-1,0) give N = (0,0,-1). The result is 1 for collinear
// points, and N is then still a usable unit vector.
int nux_nrm_3pt(const double *A, const double *B, const double *C, int dim, double *N)
{
    double u[3], v[3];
    to3(A, dim, u);
    to3(B, dim, v);
    double b[3];
    std::memcpy(b, v, sizeof b);
    to3(C, dim, v);
    for (int i = 0; i < 3; ++i) {
        u[i] -= b[i];
        v[i] -= b[i];
    }
    if (dim == 2) {
        const double wdg = u[0] * v[1] - u[1] * v[0];
        N[0] = N[1] = 0.0;
        N[2] = wdg >= 0.0 ? 1.0 : -1.0;
        return std::fabs(wdg) < NUX_tol_mach ? 1 : 0;
    }
    cross3(u, v, N);
    if (unit_n(N, 3, NUX_tol_mach))
        return 0;
    double U[3], V[3], W[3];
    // Collinear points fix no plane, so some direction perpendicular to their line is taken. The
    // difference from B that has length serves as the base; if both are zero the basis cannot be
    // built from them and the z axis remains as the last choice.
    const double *base = std::sqrt(dot3(u, u)) <= NUX_tol_mach ? v : u;
    if (nux_V_basis_3d(base, U, V, W)) {
        std::memcpy(N, V, sizeof V);
        if (unit_n(N, 3, NUX_tol_mach))
            return 1;
        std::memcpy(N, W, sizeof W);
        if (unit_n(N, 3, NUX_tol_mach))
            return 1;
    }
    N[0] = N[1] = 0.0;
    N[2] = 1.0;
    return 1;
}

int nux_set_nrm_3pt(const double *A, const double *B, const double *C, double *N)
{
    return nux_nrm_3pt(A, B, C, 3, N);
}

// Starts the filling of a new spline: makes the first node current, then sets its knot, point and
// weight. It has to run before nux_set_cnode_2, which continues from the current node.
void nux_set_cnode_1(NUX_SPLINE *bs, double t, const double *P, double w)
{
    if (!bs || !bs->node0)
        return;
    bs->node = bs->node0;
    double *k = nux_cnode_bld_t(bs->node0, t);
    // The m - 1 nodes before the first one point at the same knot value, which gives the start
    // knot its multiplicity. Because the storage is shared, a later change through one pointer
    // shows in all of them.
    NUX_CNODE *nd = bs->node0->prev;
    for (int i = 1; i < bs->m && nd; ++i, nd = nd->prev)
        nd->t = k;
    std::memcpy(bs->node0->Pw, P, sizeof(double) * (size_t)bs->dim);
    if (bs->rat)
        bs->node0->Pw[bs->dim] = w;
}

// Steps to the next node and fills it. A null t makes the node share the knot of its predecessor,
// which is how a multiple end knot is formed. Without a next node nothing changes.
void nux_set_cnode_2(NUX_SPLINE *bs, const double *t, const double *P, double w)
{
    if (!bs || !bs->node || !bs->node->next)
        return;
    NUX_CNODE *prev = bs->node;
    NUX_CNODE *nd = prev->next;
    if (t)
        nux_cnode_bld_t(nd, *t);
    else
        nd->t = prev->t;
    bs->node = nd;
    std::memcpy(nd->Pw, P, sizeof(double) * (size_t)bs->dim);
    if (bs->rat)
        nd->Pw[bs->dim] = w;
}

/* ======================================================= classification */

int nux_q_sp_pro(NUX_SPLINE *bs, NUX_SPAN_PRO *r)
{
    if (!r)
        return 0;
    if (!bs) {
        r->type = 0;
        return 0;
    }
    // A straight span returns before the rest of the record is written, so for type 1 the points,
    // products and pointers in r hold nothing to be used.
    if (bs->m == 1) {
        r->type = 1;
        return 1;
    }
    r->type = 0;
    if (bs->m != 2 || bs->dim < 1 || bs->dim > 3 || !bs->node0)
        return 0;
    const int dim = bs->dim;
    NUX_SPLINE *bez = nullptr;
    const NUX_CNODE *p0;
    NUX_CNODE *cur = bs->node ? bs->node : bs->node0;
    int rat = bs->rat;
    if (bs->n == 1 && nux_q_Bez(bs)) {
        cur = bs->node0;
        p0 = bs->node0;
    } else {
        // The extraction works on the current span, so cur is made current for the call and the
        // spline's own node restored right after. The temporary copy is released on each path out,
        // once its points have been read.
        NUX_CNODE *saved = bs->node;
        bs->node = cur;
        bez = nux_bs_sp_to_Bez(bs, nullptr);
        bs->node = saved;
        if (!bez)
            return 0;
        p0 = bez->node0;
        rat = bez->rat;
    }
    const NUX_CNODE *p1 = p0 ? p0->next : nullptr;
    const NUX_CNODE *p2 = p1 ? p1->next : nullptr;
    if (!p0 || !p1 || !p2 || !p0->Pw || !p1->Pw || !p2->Pw || !cur->t || !cur->next ||
        !cur->next->t) {
        if (bez)
            nux_Bez_ret(&bez);
        return 0;
    }
    const NUX_CNODE *pts[3] = {p0, p1, p2};
    double *dst[3] = {r->P0, r->P1, r->P2};
    double wv[3] = {1.0, 1.0, 1.0};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i)
            dst[j][i] = 0.0;
        const double w = rat ? pts[j]->Pw[dim] : 1.0;
        // With rat == -1 the stored coordinates are already multiplied by the weight, and the
        // products below need the plain points.
        for (int i = 0; i < dim; ++i)
            dst[j][i] = rat == -1 && w != 0.0 ? pts[j]->Pw[i] / w : pts[j]->Pw[i];
        if (rat) {
            dst[j][dim] = w;
            wv[j] = w;
        }
    }
    r->w0 = wv[0];
    r->w1 = wv[1];
    r->w2 = wv[2];
    r->t0 = *cur->t;
    r->t1 = *cur->next->t;
    // The key is written before the remaining tests. A span that fails them stays on record with
    // type 0, and span_rec returns that answer without classifying it again.
    r->node = bs->node;
    r->dim = dim;
    r->bs = bs;
    if (bez)
        nux_Bez_ret(&bez);
    for (int i = 0; i < 3; ++i) {
        r->c[i] = (i < dim ? r->P0[i] - r->P1[i] : 0.0);
        r->d[i] = (i < dim ? r->P2[i] - r->P1[i] : 0.0);
    }
    r->cc = dot3(r->c, r->c);
    r->cd = dot3(r->c, r->d);
    r->dd = dot3(r->d, r->d);
    // Minus the squared area of the control triangle (times four). Near zero the three points are
    // collinear and the span is no proper conic, whatever its weights.
    r->g = r->cd * r->cd - r->cc * r->dd;
    if (std::fabs(r->g) < NUX_tol_mach10)
        return 0;
    r->e1 = r->cc + r->dd - 2.0 * r->cd;
    r->e2 = r->e1 + 4.0 * r->cd;
    if (!(r->w1 != 0.0))
        return 0;
    // The quotient does not change when the span is reparametrised, so the weights need not be in
    // standard form. With end weights of 1 it is 1 / (4 w1^2), hence m = 1 / w1^2 - 1: positive
    // for an ellipse, zero for a parabola, negative for a hyperbola.
    r->l = r->w0 * r->w2 / (4.0 * r->w1 * r->w1);
    r->m = 4.0 * r->l - 1.0;
    r->h = r->cc * r->dd - r->cd * r->cd;
    r->k = r->cd + r->l * r->e1;
    r->q = r->m * r->h;
    if (dim == 3) {
        double n[3];
        cross3(r->d, r->c, n);
        if (std::sqrt(dot3(n, n)) < NUX_tol_mach || !unit_n(n, 3, 0.0))
            return 0;
        std::memcpy(r->N, n, sizeof n);
    } else {
        const double wdg = r->c[0] * r->d[1] - r->c[1] * r->d[0];
        r->N[0] = r->N[1] = 0.0;
        r->N[2] = wdg > 0.0 ? 1.0 : -1.0;
    }
    int type;
    if (r->m > NUX_tol_dist2)
        type = (r->k != 0.0 && std::fabs(1.0 - r->q / (r->k * r->k)) < NUX_tol_dist) ? 3 : 4;
    else if (r->m < -NUX_tol_dist2)
        type = 5;
    else
        type = 2;
    r->type = type;
    return type;
}

int nux_type_conic(NUX_SPLINE *bs)
{
    NUX_SPAN_PRO r;
    clear_rec(&r);
    return nux_q_sp_pro(bs, &r);
}

// The centre lies on the perpendicular to the start tangent at P0 and on the perpendicular to the
// end tangent at P2. Output pointers may be null; C receives as many entries as the spline has
// dimensions, N always three.
int nux_pro_cir(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *C, double *rad, double *N)
{
    if (!bs)
        return 0;
    NUX_SPAN_PRO local;
    NUX_SPAN_PRO *r = span_rec(bs, rec, &local);
    if (r->type != 3)
        return 0;
    double s[3];
    const double f = r->cd / r->cc;
    // Removing from d its part along c leaves the direction at right angles to the start tangent,
    // on the side of P2, which is where the centre lies.
    for (int i = 0; i < 3; ++i)
        s[i] = r->d[i] - f * r->c[i];
    if (!unit_n(s, 3, 0.0))
        return 0;
    double p20[3];
    for (int i = 0; i < 3; ++i)
        p20[i] = (i < r->dim ? r->P2[i] - r->P0[i] : 0.0);
    const double ds = dot3(r->d, s);
    if (ds == 0.0)
        return 0;
    // Follows from (P0 + rr * s - P2) . d = 0. For the unit quarter circle s = (-1,0), d . p20 = 1
    // and d . s = 1, so the radius is 1 and the centre (0,0).
    const double rr = dot3(r->d, p20) / ds;
    if (C)
        for (int i = 0; i < r->dim; ++i)
            C[i] = r->P0[i] + rr * s[i];
    if (rad)
        *rad = rr;
    put(r->N, N, 3);
    return 1;
}

int nux_pro_prb(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *F, double *V, double *N, int *err)
{
    NUX_SPAN_PRO local;
    NUX_SPAN_PRO *r = typed_rec(bs, rec, &local, err, 2);
    if (!r || r->e2 == 0.0)
        return 0;
    // Focus and vertex are combinations of the two control polygon legs. For y = x^2 from (-1,1)
    // to (1,1) with P1 = (0,-1): cc = dd = 5, cd = 3 and e2 = 16, so the focus is (0,-1) + 5/16
    // (0,4) = (0,0.25) and the vertex (0,-1) + 1/4 (0,4) = (0,0).
    const double a = r->dd / r->e2, b = r->cc / r->e2;
    const double ca = (r->cd + r->dd) / r->e2, cb = (r->cc + r->cd) / r->e2;
    for (int i = 0; i < r->dim; ++i) {
        if (F)
            F[i] = r->P1[i] + a * r->c[i] + b * r->d[i];
        if (V)
            V[i] = r->P1[i] + ca * ca * r->c[i] + cb * cb * r->d[i];
    }
    put(r->N, N, 3);
    return 1;
}

// Centre, foci, axis end points and semi-axes of an elliptic span, a being the major one. A is
// placed on the side of P2, while the side of B is whichever axis_dir delivers. A circle is type 3
// and gives 0 here.
int nux_pro_ell(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *C, double *F1, double *F2, double *A,
                double *B, double *a, double *b, double *N, int *err)
{
    NUX_SPAN_PRO local;
    NUX_SPAN_PRO *r = typed_rec(bs, rec, &local, err, 4);
    if (!r)
        return 0;
    const int dim = r->dim;
    const double f = 2.0 * r->l / r->m;
    double Cc[3];
    central_centre(r, f, Cc);
    const double disc = r->k * r->k - r->q;
    // The larger root is a plain sum; the smaller follows from the product q = l1 * l2, since
    // forming k - sqrt(disc) would lose digits for a long thin ellipse.
    const double l2 = r->k + std::sqrt(disc > 0.0 ? disc : 0.0);
    if (!(l2 > 0.0))
        return 0;
    const double l1 = r->q / l2;
    const double s = f * r->h;
    if (!(l1 > 0.0))
        return 0;
    // The smaller root yields the longer axis. For (2,0), (2,1), (0,1) with w1 = sqrt(1/2): h = 4,
    // k = 2.5, q = 4, so l2 = 4, l1 = 1 and s = 4, giving semi-axes 2 and 1.
    const double sa = std::sqrt(s / l1), sb = std::sqrt(s / l2);
    double G[3], H[3];
    if (!axis_dir(r, l1, G) || !axis_dir(r, l2, H))
        return 0;
    toward_P2(r, Cc, G);
    const double phi = std::sqrt(std::fmax(0.0, sa * sa - sb * sb));
    for (int i = 0; i < dim; ++i) {
        if (C)
            C[i] = Cc[i];
        if (A)
            A[i] = Cc[i] + sa * G[i];
        if (B)
            B[i] = Cc[i] + sb * H[i];
        if (F1)
            F1[i] = Cc[i] + phi * G[i];
        if (F2)
            F2[i] = Cc[i] - phi * G[i];
    }
    if (a)
        *a = sa;
    if (b)
        *b = sb;
    put(r->N, N, 3);
    return 1;
}

// Centre, focus, vertex and semi-axis of the branch that holds the span, with two points Q1 and Q2
// beside the vertex. The lines from the centre through Q1 and Q2 are the asymptotes.
int nux_pro_hyp(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, double *C, double *F, double *V, double *a,
                double *Q1, double *Q2, double *N, int *err)
{
    NUX_SPAN_PRO local;
    NUX_SPAN_PRO *r = typed_rec(bs, rec, &local, err, 5);
    if (!r)
        return 0;
    const int dim = r->dim;
    const double f = 2.0 * r->l / r->m;
    double Cc[3];
    central_centre(r, f, Cc);
    const double disc = std::fmax(0.0, r->k * r->k - r->q);
    // For a hyperbola q is negative, so one root is negative, and that one belongs to the axis
    // through the vertices. With k positive the difference k - sqrt(disc) would cancel, and the
    // root is taken from the product instead.
    const double lam = r->k > 0.0 ? r->q / (std::sqrt(disc) + r->k) : r->k - std::sqrt(disc);
    if (!(lam < 0.0))
        return 0;
    const double sa = std::sqrt(f * r->h / lam);
    double G[3];
    if (!axis_dir(r, lam, G))
        return 0;
    toward_P2(r, Cc, G);
    double Vv[3] = {0, 0, 0}, E[3] = {0, 0, 0};
    for (int i = 0; i < dim; ++i)
        Vv[i] = Cc[i] + sa * G[i];
    for (int i = 0; i < dim; ++i)
        E[i] = r->P2[i] - Vv[i];
    // The second semi-axis is measured from a point of the curve other than the vertex. P2 is used
    // unless it is the vertex itself, in which case P0 must lie elsewhere.
    if (std::sqrt(dot3(E, E)) < NUX_tol_dist2)
        for (int i = 0; i < dim; ++i)
            E[i] = r->P0[i] - Vv[i];
    const double x = std::fabs(dot3(E, G));
    if (!(x > 0.0))
        return 0;
    // With x counted along the axis from the vertex, x (x + 2 sa) equals X^2 - sa^2 for the
    // distance X from the centre. The quotient is therefore (sb / sa)^2, and the focal distance
    // below is sa * sqrt(rho + 1).
    const double rho = (dot3(E, E) - x * x) / (x * (x + 2.0 * sa));
    const double sb = sa * std::sqrt(std::fmax(0.0, rho));
    double P[3] = {0, 0, 0};
    if (dim == 3) {
        double n[3];
        cross3(r->c, r->d, n);
        if (unit_n(n, 3, NUX_tol_mach)) {
            cross3(n, G, P);
            unit_n(P, 3, 0.0);
        }
    } else {
        P[0] = -G[1];
        P[1] = G[0];
    }
    const double fa = sa * std::sqrt(rho + 1.0);
    for (int i = 0; i < dim; ++i) {
        if (C)
            C[i] = Cc[i];
        if (V)
            V[i] = Vv[i];
        if (F)
            F[i] = Cc[i] + fa * G[i];
        if (Q1)
            Q1[i] = Vv[i] + sb * P[i];
        if (Q2)
            Q2[i] = Vv[i] - sb * P[i];
    }
    if (a)
        *a = sa;
    put(r->N, N, 3);
    return 1;
}

// Called after the properties were computed, so the spline and node in a description change only
// when the numbers beside them belong to that span.
static void store_ids(NUX_SPLINE *bs, NUX_CONIC_PRO *pro)
{
    pro->dim = bs->dim;
    pro->bs = bs;
    pro->node = bs->node;
}

int nux_set_pro_cir(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro)
{
    if (!bs || !pro)
        return 0;
    if (!nux_pro_cir(bs, rec, pro->u.cir.C, &pro->u.cir.r, pro->N))
        return 0;
    store_ids(bs, pro);
    return 1;
}

int nux_set_pro_prb(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro, int *err)
{
    if (!bs || !pro)
        return 0;
    if (!nux_pro_prb(bs, rec, pro->u.prb.F, pro->u.prb.V, pro->N, err))
        return 0;
    store_ids(bs, pro);
    return 1;
}

int nux_set_pro_ell(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro, int *err)
{
    if (!bs || !pro)
        return 0;
    if (!nux_pro_ell(bs, rec, pro->u.ell.C, pro->u.ell.F1, pro->u.ell.F2, pro->u.ell.A,
                     pro->u.ell.B, &pro->u.ell.a, &pro->u.ell.b, pro->N, err))
        return 0;
    store_ids(bs, pro);
    return 1;
}

int nux_set_pro_hyp(NUX_SPLINE *bs, NUX_SPAN_PRO *rec, NUX_CONIC_PRO *pro, int *err)
{
    if (!bs || !pro)
        return 0;
    if (!nux_pro_hyp(bs, rec, pro->u.hyp.C, pro->u.hyp.F, pro->u.hyp.V, &pro->u.hyp.a,
                     pro->u.hyp.Q1, pro->u.hyp.Q2, pro->N, err))
        return 0;
    store_ids(bs, pro);
    return 1;
}

// Classifies the current span and fills the description for its type. Types 0 and 1 have no
// properties to store: desc->type is written and desc->pro left as it was.
int nux_pro_conic(NUX_SPLINE *bs, NUX_CONIC_DESC *desc, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !desc)
        return 0;
    NUX_SPAN_PRO r;
    clear_rec(&r);
    int type = nux_q_sp_pro(bs, &r);
    int ok = 1;
    switch (type) {
    case 2:
        // The record just filled is handed on, so the property functions find their span in it and
        // do not classify again.
        ok = nux_set_pro_prb(bs, &r, &desc->pro, err);
        break;
    case 3:
        ok = nux_set_pro_cir(bs, &r, &desc->pro);
        break;
    case 4:
        ok = nux_set_pro_ell(bs, &r, &desc->pro, err);
        break;
    case 5:
        ok = nux_set_pro_hyp(bs, &r, &desc->pro, err);
        break;
    default:
        break;
    }
    if (!ok)
        type = 0;
    desc->type = type;
    return type;
}

// Frame and rise of a circular arc given by its three control points: start, unit chord direction,
// unit direction from the chord middle towards P1, chord length and arc height. It takes the two
// legs to be equally long, as they are for an arc, and does not test that.
int nux_carc_prl(NUX_SPLINE *bs, double *P0out, double *Uout, double *Vout, double *len,
                 double *s, double *Nout)
{
    if (!bs || !bs->node0 || !bs->noden || !bs->noden->next || bs->dim < 2 || bs->dim > 3)
        return 0;
    const int dim = bs->dim;
    double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 0}, P2[3] = {0, 0, 0};
    for (int i = 0; i < dim; ++i) {
        P0[i] = bs->node0->Pw[i];
        P1[i] = bs->noden->Pw[i];
        P2[i] = bs->noden->next->Pw[i];
    }
    double M[3], U[3], V[3], N[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        M[i] = 0.5 * (P0[i] + P2[i]);
    const double h2 = dist2(M, P0, 3), m2 = dist2(M, P1, 3);
    // Refuses a chord without length and a P1 on the chord middle, which is a straight span; both
    // would end in a division by zero.
    if (h2 < NUX_tol_mach || m2 < NUX_tol_mach)
        return 0;
    const double h = std::sqrt(h2), m = std::sqrt(m2);
    // For the quarter circle (1,0), (1,1), (0,1): h2 = m2 = 0.5, so R = 1. The centre is h2 / m =
    // 0.7071 from the chord, which leaves a height of 0.2929.
    const double R = h * std::sqrt(h2 / m2 + 1.0);
    for (int i = 0; i < 3; ++i) {
        V[i] = P1[i] - M[i];
        U[i] = P2[i] - P0[i];
    }
    const double L = std::sqrt(dot3(U, U));
    if (L < NUX_tol_mach || !unit_n(V, 3, 0.0))
        return 0;
    for (int i = 0; i < 3; ++i)
        U[i] /= L;
    if (dim == 3) {
        cross3(U, V, N);
    } else {
        N[2] = 1.0;
    }
    put(P0, P0out, dim);
    put(U, Uout, dim);
    put(V, Vout, dim);
    if (len)
        *len = L;
    if (s)
        *s = R - h2 / m;
    put(N, Nout, 3);
    return 1;
}

/* ======================================================= implicit conics */

int nux_coef_type(double a, double b, double c, double d, double e, double f, int dim, double *C,
                  double *A1, double *r1, double *A2, double *r2)
{
    double Ap, Cp, Dp, Ep, u[2], v[2];
    // Brings a x^2 + b xy + c y^2 + d x + e y + f = 0 into axes u, v without a mixed term. If b is
    // negligible the given axes already serve and no rotation is made.
    if (std::fabs(b) < NUX_tol_mach) {
        Ap = a;
        Cp = c;
        Dp = d;
        Ep = e;
        u[0] = 1.0;
        u[1] = 0.0;
        v[0] = 0.0;
        v[1] = 1.0;
    } else {
        const double R = std::sqrt((a - c) * (a - c) + b * b);
        double sigma, beta;
        if (R < NUX_tol_dist2) {
            sigma = 1.0;
            beta = 0.0;
        } else {
            // sigma and beta are sine and cosine of twice the rotation angle. Their signs are
            // chosen so that the sine is positive, which keeps the angle between 0 and 90 degrees
            // and both roots below non-negative.
            sigma = std::fabs(b / R);
            beta = b > 0.0 ? (a - c) / R : (c - a) / R;
        }
        const double s2 = std::fmax(0.0, 0.5 * (1.0 - beta));
        const double c2 = 1.0 - s2;
        const double cs = std::sqrt(c2), sn = std::sqrt(s2);
        Ap = b * sigma / 2.0 + a * c2 + c * s2;
        // The sum of the two square coefficients does not change under rotation. For xy = 1 this
        // gives Ap = 0.5 and Cp = -0.5.
        Cp = a + c - Ap;
        Dp = d * cs + e * sn;
        Ep = e * cs - d * sn;
        u[0] = cs;
        u[1] = sn;
        v[0] = -sn;
        v[1] = cs;
    }
    double Cc[2] = {0, 0}, a1[2] = {0, 0}, a2[2] = {0, 0}, ra = 0.0, rb = 0.0;
    int type;
    const bool bigA = std::fabs(Ap) > NUX_tol_mach, bigC = std::fabs(Cp) > NUX_tol_mach;
    if (bigA && bigC) {
        // K is the constant left after completing both squares, and rho1, rho2 are the squared
        // semi-axes with their signs. If neither is positive no real curve exists; outputs are
        // then left unwritten.
        const double K = f - Dp * Dp / (4.0 * Ap) - Ep * Ep / (4.0 * Cp);
        const double rho1 = -K / Ap, rho2 = -K / Cp;
        if (!(rho1 > NUX_tol_mach) && !(rho2 > NUX_tol_mach))
            return 0;
        for (int i = 0; i < 2; ++i)
            Cc[i] = -(Dp / (2.0 * Ap)) * u[i] - (Ep / (2.0 * Cp)) * v[i];
        const double s1 = std::sqrt(std::fabs(rho1)), s2 = std::sqrt(std::fabs(rho2));
        // Compares the semi-axes with their signs, so a hyperbola with equal axes is not taken for
        // a circle. For xy = 1 the values are sqrt(2) and -sqrt(2).
        if (std::fabs(rho1 / s1 - rho2 / s2) < NUX_tol_dist) {
            type = 3;
            ra = std::sqrt(std::fmax(0.0, (d * d + e * e - 4.0 * Ap * f) / (4.0 * Ap * Ap)));
            rb = ra;
            std::memcpy(a1, u, sizeof u);
            std::memcpy(a2, v, sizeof v);
        } else {
            // The larger signed square goes first: the major axis of an ellipse, and for a
            // hyperbola the positive one, whose axis meets the curve.
            if (rho1 > rho2) {
                std::memcpy(a1, u, sizeof u);
                std::memcpy(a2, v, sizeof v);
                ra = s1;
                rb = s2;
            } else {
                std::memcpy(a1, v, sizeof v);
                std::memcpy(a2, u, sizeof u);
                ra = s2;
                rb = s1;
            }
            type = rho1 * rho2 > 0.0 ? 4 : 5;
        }
    } else if (!bigA && !bigC) {
        type = 1;
        if (std::fabs(Ep) > NUX_tol_mach) {
            // The line Dp x' + Ep y' + f = 0 is given by its point at x' = 0 and its direction,
            // scaled to unit length. The radii stay 0.
            for (int i = 0; i < 2; ++i) {
                Cc[i] = -(f / Ep) * v[i];
                a1[i] = Ep * u[i] - Dp * v[i];
            }
            const double l = std::hypot(a1[0], a1[1]);
            a1[0] /= l;
            a1[1] /= l;
        } else if (std::fabs(Dp) > NUX_tol_mach) {
            /* D' x' + f = 0: the line x' = -f / D'. */
            for (int i = 0; i < 2; ++i) {
                Cc[i] = -(f / Dp) * u[i];
                a1[i] = v[i];
            }
        } else {
            return 0;
        }
    } else if (!bigA) {
        // One square and no linear term across it is a pair of parallel lines or nothing at all,
        // which is no parabola.
        if (std::fabs(Dp) <= NUX_tol_mach)
            return 0;
        type = 2;
        /* C' (y' + E'/2C')^2 + D' x' + f - E'^2/4C' = 0 */
        const double xv = (Ep * Ep / (4.0 * Cp) - f) / Dp;
        for (int i = 0; i < 2; ++i)
            Cc[i] = xv * u[i] - (Ep / (2.0 * Cp)) * v[i];
        // The focal length loses its sign here, and A1 need not point to the opening side.
        // nux_bs_conic_coef settles that side before it builds the curve.
        ra = std::fabs(Dp / (4.0 * Cp));
        std::memcpy(a1, u, sizeof u);
        std::memcpy(a2, v, sizeof v);
    } else {
        if (std::fabs(Ep) <= NUX_tol_mach)
            return 0;
        type = 2;
        const double yv = (Dp * Dp / (4.0 * Ap) - f) / Ep;
        for (int i = 0; i < 2; ++i)
            Cc[i] = -(Dp / (2.0 * Ap)) * u[i] + yv * v[i];
        ra = std::fabs(Ep / (4.0 * Ap));
        std::memcpy(a1, v, sizeof v);
        std::memcpy(a2, u, sizeof u);
    }
    auto out = [dim](const double *src, double *dst) {
        if (!dst)
            return;
        dst[0] = src[0];
        dst[1] = src[1];
        if (dim >= 3)
            dst[2] = 0.0;
    };
    out(Cc, C);
    out(a1, A1);
    out(a2, A2);
    if (r1)
        *r1 = ra;
    if (r2)
        *r2 = rb;
    return type;
}

// Coefficients of an ellipse or hyperbola from centre, axes and semi-axes. A1 and A2 are scaled to
// unit length in place. A result of 1 means unusable input, with k all zero: a vanishing axis or
// semi-axis, or axes that are not perpendicular.
int nux_coef_ell_hyp(const double *C, double *A1, double a, double *A2, double b, int hyperbola,
                     int dim, double *k)
{
    for (int i = 0; i < 6; ++i)
        k[i] = 0.0;
    if (dim < 2)
        return 1;
    const double l1 = std::hypot(A1[0], A1[1]), l2 = std::hypot(A2[0], A2[1]);
    if (l1 < NUX_tol_dist || a < NUX_tol_dist || l2 < NUX_tol_dist || b < NUX_tol_dist)
        return 1;
    for (int i = 0; i < dim; ++i) {
        A1[i] /= l1;
        A2[i] /= l2;
    }
    if (std::fabs(A1[0] * A2[0] + A1[1] * A2[1]) > NUX_tol_ortho)
        return 1;
    // A negative square for the second semi-axis turns the ellipse equation into that of the
    // hyperbola, so one set of formulas serves both.
    const double sa = a * a, sb = hyperbola ? -b * b : b * b;
    double u[2], r[2], t, vp;
    if (std::fabs(A1[0]) < NUX_tol_mach || std::fabs(A2[0]) < NUX_tol_mach) {
        u[0] = 1.0;
        u[1] = 0.0;
        r[0] = 0.0;
        r[1] = 1.0;
        if (std::fabs(A1[0]) < NUX_tol_mach) {
            t = sb;
            vp = sa;
        } else {
            t = sa;
            vp = sb;
        }
    } else {
        double g1[2] = {A1[0], A1[1]}, g2[2] = {A2[0], A2[1]};
        if (g1[1] < 0.0) {
            g1[0] = -g1[0];
            g1[1] = -g1[1];
        }
        if (g2[1] < 0.0) {
            g2[0] = -g2[0];
            g2[1] = -g2[1];
        }
        // Both axes have been turned into the upper half plane, and of two perpendicular
        // directions there one points to the right. It becomes u, with t as its own squared
        // semi-axis and vp as that of the other.
        if (g1[0] >= 0.0) {
            std::memcpy(u, g1, sizeof g1);
            t = sa;
            vp = sb;
        } else {
            std::memcpy(u, g2, sizeof g2);
            t = sb;
            vp = sa;
        }
        r[0] = -u[1];
        r[1] = u[0];
    }
    const double uC = u[0] * C[0] + u[1] * C[1], rC = r[0] * C[0] + r[1] * C[1];
    // Expands vp * U^2 + t * R^2 = t * vp, where U and R are the coordinates along u and r from
    // the centre. With centre (0,0), A1 = (1,0), a = 2 and b = 1, t = 4 and vp = 1, which gives
    // x^2 + 4 y^2 - 4 = 0.
    k[0] = u[1] * u[1] * t + u[0] * u[0] * vp;
    k[1] = 2.0 * u[0] * u[1] * (vp - t);
    k[2] = u[1] * u[1] * vp + u[0] * u[0] * t;
    k[3] = 2.0 * t * u[1] * rC - 2.0 * vp * u[0] * uC;
    k[4] = -2.0 * t * u[0] * rC - 2.0 * vp * u[1] * uC;
    k[5] = t * rC * rC + vp * uC * uC - t * vp;
    return 0;
}

int nux_coef_parab(double *A, const double *V, double f, int dim, double *k)
{
    for (int i = 0; i < 6; ++i)
        k[i] = 0.0;
    if (dim < 2)
        return 1;
    const double l = std::hypot(A[0], A[1]);
    if (l < NUX_tol_dist)
        return 1;
    // Without focal length the parabola folds into its axis. The line through V along A is
    // returned instead, with result 2, and A keeps its length on this path.
    if (std::fabs(f) < NUX_tol_dist) {
        k[3] = A[1];
        k[4] = -A[0];
        k[5] = V[1] * A[0] - V[0] * A[1];
        return 2;
    }
    for (int i = 0; i < dim; ++i)
        A[i] /= l;
    /* ((X - V).r)^2 = 4 f ((X - V).A) with r = (-A.y, A.x): the same
     * equation for A and -A with f negated, so no axis needs turning. */
    const double r[2] = {-A[1], A[0]};
    // With V = (0,0), A = (0,1) and f = 0.25 the coefficients are 1, 0, 0, 0, -1, 0, that is x^2 -
    // y = 0.
    const double rV = r[0] * V[0] + r[1] * V[1], AV = A[0] * V[0] + A[1] * V[1];
    k[0] = A[1] * A[1];
    k[1] = -2.0 * A[0] * A[1];
    k[2] = A[0] * A[0];
    k[3] = 2.0 * A[1] * rV - 4.0 * f * A[0];
    k[4] = -2.0 * A[0] * rV - 4.0 * f * A[1];
    k[5] = 4.0 * f * AV + rV * rV;
    return 0;
}

NUX_SPLINE *nux_bs_conic_coef(double a, double b, double c, double d, double e, double f,
                              const double *E1, const double *E2, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!E1 || !E2 || dim < 2 || dim > 3)
        return nullptr;
    double C[3] = {0, 0, 0}, A1[3] = {0, 0, 0}, A2[3] = {0, 0, 0}, r1 = 0.0, r2 = 0.0;
    // The type and canonical frame decide which builder runs; E1 and E2 mark the ends. They need
    // not lie on the conic, since each case uses their projections or angles in the frame.
    const int type = nux_coef_type(a, b, c, d, e, f, dim, C, A1, &r1, A2, &r2);
    NUX_SPLINE *bs = nullptr;
    switch (type) {
    case 1: {
        double Q1[3] = {0, 0, 0}, Q2[3] = {0, 0, 0};
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < dim; ++i) {
            s1 += (E1[i] - C[i]) * A1[i];
            s2 += (E2[i] - C[i]) * A1[i];
        }
        for (int i = 0; i < dim; ++i) {
            Q1[i] = C[i] + s1 * A1[i];
            Q2[i] = C[i] + s2 * A1[i];
        }
        bs = nux_bs_line_2pt(Q1, Q2, dim);
        break;
    }
    case 2: {
        /* The axis of nux_coef_type is only known up to sign: take the side
         * on which the parabola actually opens. */
        const double k[6] = {a, b, c, d, e, f};
        double U[3] = {A1[0], A1[1], A1[2]};
        // A point at distance s along the vertex tangent lies s^2 / (4 r1) up the axis. Both
        // candidates are put into the equation and the smaller residual wins. For x^2 + y = 0, r1
        // = 0.25 and s = 1: (1,1) leaves 2 and (1,-1) leaves 0, so U is turned.
        const double s = 4.0 * r1;
        const double X = C[0] + s * A2[0] + (s * s / (4.0 * r1)) * U[0];
        const double Y = C[1] + s * A2[1] + (s * s / (4.0 * r1)) * U[1];
        const double Xm = C[0] + s * A2[0] - (s * s / (4.0 * r1)) * U[0];
        const double Ym = C[1] + s * A2[1] - (s * s / (4.0 * r1)) * U[1];
        if (std::fabs(conic_at(k, Xm, Ym)) < std::fabs(conic_at(k, X, Y)))
            for (int i = 0; i < 3; ++i)
                U[i] = -U[i];
        bs = nux_bs_parab(C, A2, U, r1, E1, E2, dim);
        break;
    }
    case 3: {
        double ang[2];
        const double *E[2] = {E1, E2};
        for (int j = 0; j < 2; ++j) {
            double g[3] = {0, 0, 0};
            for (int i = 0; i < dim; ++i)
                g[i] = E[j][i] - C[i];
            unit_n(g, 3, 0.0);
            // Rounding can push the product of two unit vectors slightly past 1, for which acos
            // has no value.
            const double ca = std::fmax(-1.0, std::fmin(1.0, dot3(g, A1)));
            ang[j] = std::acos(ca);
            if (dot3(g, A2) < 0.0)
                ang[j] = 2.0 * kPi - ang[j];
        }
        // The arc is run in the positive sense about N, so an end before the start is moved on by
        // a full turn: from 270 to 90 degrees becomes 270 to 450.
        if (ang[1] < ang[0])
            ang[1] += 2.0 * kPi;
        double N[3], P[3] = {0, 0, 0};
        cross3(A1, A2, N);
        for (int i = 0; i < dim; ++i)
            P[i] = C[i] + A1[i];
        bs = nux_bs_carc_ang(C, N, r1, P, ang[0], ang[1], dim);
        break;
    }
    case 4: {
        int e2 = 0;
        bs = nux_bs_ellp(C, A1, r1, A2, r2, E1, E2, dim, &e2);
        if (e2)
            *err = -1;
        break;
    }
    case 5:
        // The axes change places: nux_bs_hyper expects the axis that misses the curve first and
        // the one through the vertex second.
        bs = nux_bs_hyper(C, A2, r2, A1, r1, E1, E2, dim);
        break;
    default:
        return nullptr;
    }
    if (bs) {
        NUX_CONIC_DESC desc;
        int e3 = 0;
        NUX_CNODE *saved = bs->node;
        // The finished curve is classified by its first span as a check, and a differing type is
        // handed out through err. The current node is put back afterwards.
        bs->node = bs->node0;
        const int got = nux_pro_conic(bs, &desc, &e3);
        bs->node = saved;
        if (got != type)
            *err = got;
    }
    return bs;
}

/* ======================================================= conic builders */

NUX_SPLINE *nux_bs_conic_w1(const double *P0, const double *P1, const double *P2, double w,
                            const double *t0, const double *t1, int dim, int ctype)
{
    // A weight that is infinite or not a number is stopped here, because the solvers that call
    // this form it from quotients of areas.
    if (!P0 || !P1 || !P2 || dim < 1 || !std::isfinite(w))
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, ctype < 0 ? type_from_w(w) : ctype, 2, 1,
                                1, 0);
    if (!bs)
        return nullptr;
    const double start = t0 ? *t0 : 0.0;
    nux_set_cnode_1(bs, start, P0, 1.0);
    double end = start + nux_fn_conic_dt(P0, P1, P2, w, dim);
    /* A given end must lie after the start for the knots to rise. */
    if (t1 && *t1 > start + NUX_tol_knot)
        end = *t1;
    // Written as a negated comparison so that an end that is not a number is replaced too, along
    // with a span of length zero.
    if (!(end > start))
        end = start + 1.0;
    // P1 brings the end knot and P2 shares it through the null argument. Together with the doubled
    // start knot this makes a single Bezier span, and the calls must follow this order.
    nux_set_cnode_2(bs, &end, P1, w);
    nux_set_cnode_2(bs, nullptr, P2, 1.0);
    bs->node = bs->node0;
    bs->form = 0;
    return bs;
}

NUX_CURVE *nux_crv_conic_w1(const double *P0, const double *P1, const double *P2, double w,
                            const double *t0, const double *t1, int dim, int ctype)
{
    NUX_SPLINE *bs = nux_bs_conic_w1(P0, P1, P2, w, t0, t1, dim, ctype);
    return bs ? nux_crv_bs(bs) : nullptr;
}

NUX_SPLINE *nux_bs_sho_conic(const double *P0, const double *P1, const double *P2,
                             const double *S, int dim)
{
    if (!P0 || !P1 || !P2 || !S || dim < 2 || dim > 3)
        return nullptr;
    double A[3], B[3], D[3], X[3], N[3];
    to3(P0, dim, A);
    to3(P1, dim, B);
    to3(P2, dim, D);
    to3(S, dim, X);
    if (nux_nrm_3pt(A, B, D, 3, N) != 0)
        return nullptr;
    double b[3], c[3], d[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = D[i] - X[i];
        c[i] = B[i] - X[i];
        d[i] = A[i] - X[i];
    }
    // For a conic with end weights 1 the middle weight is A0 / (2 sqrt(A1 A2)) at any of its
    // points. The quarter circle with S at 45 degrees has A0 = 0.4142 and A1 = A2 = 0.2929, so w =
    // 0.7071. The absolute values discard the side S lies on, so S has to be inside the control
    // triangle.
    const double A1 = std::fabs(trip(N, b, c));
    const double A2 = std::fabs(trip(N, c, d));
    const double A0 = std::fabs(trip(N, d, b));
    double w = 1.0;
    if (!(A1 * A2 <= NUX_tol_mach || A0 <= NUX_tol_mach))
        w = A0 / (2.0 * std::sqrt(A1 * A2));
    const int type = type_from_w(w);
    if (type == 2)
        w = 1.0;
    const double zero = 0.0;
    const double L = nux_fn_conic_dt(P0, P1, P2, w, dim);
    return nux_bs_conic_w1(P0, P1, P2, w, &zero, &L, dim, type);
}

NUX_SPLINE *nux_bs_rho_conic(const double *P0, const double *P1, const double *P2, double rho,
                             int dim)
{
    /* Outside (0, 1) the weight rho / (1 - rho) is not a positive number. */
    if (!(rho > 0.0 && rho < 1.0))
        return nullptr;
    int type;
    if (rho < 0.5 - NUX_tol_mach10) {
        type = 4;
    } else if (rho > 0.5 + NUX_tol_mach10) {
        type = 5;
    } else {
        type = 2;
        rho = 0.5;
    }
    // rho = 0.25 gives w = 1/3 and an ellipse, 0.5 gives 1 and a parabola, 0.75 gives 3 and a
    // hyperbola. Values close to 0.5 were set to it so that the weight is exactly 1.
    const double w = rho / (1.0 - rho);
    return nux_bs_conic_w1(P0, P1, P2, w, nullptr, nullptr, dim, type);
}

// Brings a single span to end weights of 1 by a change of parameter; the curve keeps its shape.
// Weights 4, 3, 9 give s = 6 and become 1, 0.5, 1, and w0 w2 / (4 w1^2) is 1 before and after. End
// weights of opposite sign have no such form and are left alone.
void nux_bs_reset_w1(NUX_SPLINE *bs)
{
    if (!bs || bs->m != 2 || bs->rat == 0 || !bs->node0 || !bs->node0->next ||
        !bs->node0->next->next)
        return;
    const int d = bs->dim;
    NUX_CNODE *n0 = bs->node0, *n1 = n0->next, *n2 = n1->next;
    const double w0 = n0->Pw[d], w2 = n2->Pw[d];
    if ((w0 == 1.0 && w2 == 1.0) || !(w0 * w2 > 0.0))
        return;
    const double s = std::sqrt(w0 * w2);
    if (bs->rat == -1) {
        /* Homogeneous points scale with their weights. */
        for (int i = 0; i < d; ++i) {
            n0->Pw[i] /= w0;
            n1->Pw[i] /= s;
            n2->Pw[i] /= w2;
        }
    }
    n1->Pw[d] /= s;
    n0->Pw[d] = 1.0;
    n2->Pw[d] = 1.0;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// Builds the piece from a to b of the parabola P + t A + t^2 B from its end points, the meeting
// point of its end tangents and the point at the middle parameter. With a equal to b the triangle
// collapses and nux_bs_sho_conic returns null.
NUX_SPLINE *nux_bs_prb(const double *P, const double *A, const double *B, double a, double b,
                       int dim)
{
    if (!P || !A || !B || dim < 2 || dim > 3)
        return nullptr;
    double Q0[3], Q2[3], T0[3], T2[3], V[3], S[3];
    const double m = 0.5 * (a + b);
    for (int i = 0; i < dim; ++i) {
        Q0[i] = P[i] + a * A[i] + a * a * B[i];
        Q2[i] = P[i] + b * A[i] + b * b * B[i];
        T0[i] = A[i] + 2.0 * a * B[i];
        T2[i] = A[i] + 2.0 * b * B[i];
        S[i] = P[i] + m * A[i] + m * m * B[i];
    }
    if (!unit_n(T0, dim, NUX_tol_mach) || !unit_n(T2, dim, NUX_tol_mach))
        return nullptr;
    nux_x_ray_ray(Q0, T0, Q2, T2, V, dim);
    return nux_bs_sho_conic(Q0, V, Q2, S, dim);
}

NUX_SPLINE *nux_bs_parab(const double *V, const double *Tin, const double *Uin, double f,
                         const double *E1, const double *E2, int dim)
{
    if (!V || !Tin || !Uin || !E1 || !E2 || dim < 2 || dim > 3 || !(std::fabs(f) > 0.0))
        return nullptr;
    double T[3], U[3], B[3];
    std::memcpy(T, Tin, sizeof(double) * (size_t)dim);
    std::memcpy(U, Uin, sizeof(double) * (size_t)dim);
    if (!unit_n(T, dim, NUX_tol_mach) || !unit_n(U, dim, NUX_tol_mach))
        return nullptr;
    double a = 0.0, b = 0.0;
    for (int i = 0; i < dim; ++i) {
        B[i] = U[i] / (4.0 * f);
        // The parameter of an end is its distance from V along the unit tangent T, so a point off
        // the curve is carried to it parallel to the axis U.
        a += (E1[i] - V[i]) * T[i];
        b += (E2[i] - V[i]) * T[i];
    }
    if (std::fabs(a - b) <= NUX_tol_knot)
        return nullptr;
    return nux_bs_prb(V, T, B, a, b, dim);
}

// Builds a piece of the branch P + t A + sqrt(t^2 + 1) B in the same way as nux_bs_prb. The root
// is positive, so the curve stays on the branch through P + B and can cross its vertex at t = 0.
NUX_SPLINE *nux_bs_hyp(const double *P, const double *A, const double *B, double a, double b,
                       int dim)
{
    if (!P || !A || !B || dim < 2 || dim > 3 || std::fabs(a - b) <= NUX_tol_knot)
        return nullptr;
    double Q0[3], Q2[3], T0[3], T2[3], V[3], S[3];
    const double ra = std::sqrt(a * a + 1.0), rb = std::sqrt(b * b + 1.0);
    const double m = 0.5 * (a + b), rm = std::sqrt(m * m + 1.0);
    for (int i = 0; i < dim; ++i) {
        Q0[i] = P[i] + a * A[i] + ra * B[i];
        Q2[i] = P[i] + b * A[i] + rb * B[i];
        T0[i] = A[i] + (a / ra) * B[i];
        T2[i] = A[i] + (b / rb) * B[i];
        S[i] = P[i] + m * A[i] + rm * B[i];
    }
    if (!unit_n(T0, dim, NUX_tol_mach) || !unit_n(T2, dim, NUX_tol_mach))
        return nullptr;
    nux_x_ray_ray(Q0, T0, Q2, T2, V, dim);
    return nux_bs_sho_conic(Q0, V, Q2, S, dim);
}

// Takes Q and R as unit vectors: the parameter of an end is its coordinate along Q divided by a,
// which is off if Q has another length.
NUX_SPLINE *nux_bs_hyper(const double *P, const double *Q, double a, const double *R, double b,
                         const double *E1, const double *E2, int dim)
{
    if (!P || !Q || !R || !E1 || !E2 || dim < 2 || dim > 3 || !(std::fabs(a) > 0.0))
        return nullptr;
    double A[3], B[3], sa = 0.0, sb = 0.0;
    for (int i = 0; i < dim; ++i) {
        A[i] = a * Q[i];
        B[i] = b * R[i];
        sa += (E1[i] - P[i]) * Q[i];
        sb += (E2[i] - P[i]) * Q[i];
    }
    return nux_bs_hyp(P, A, B, sa / a, sb / a, dim);
}

NUX_SPLINE *nux_sp_ell(const double *C, const double *A1, const double *A2, double th0,
                       double th1, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!C || !A1 || !A2 || dim < 2 || dim > 3) {
        *err = 1;
        return nullptr;
    }
    // On a short sweep the end tangents are almost parallel and their intersection is badly
    // determined, so a detour over a wider span is taken.
    if (std::fabs(th0 - th1) <= 0.05)
        return nux_bs_small_ell(C, A1, A2, th0, th1, dim, err);
    NUX_SPLINE *bs = ell_span(C, A1, A2, th0, th1, dim);
    if (!bs)
        *err = 1;
    return bs;
}

NUX_SPLINE *nux_bs_small_ell(const double *C, const double *A1, const double *A2, double th0,
                             double th1, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!C || !A1 || !A2 || dim < 2 || dim > 3) {
        *err = 1;
        return nullptr;
    }
    double Q0[3], Q2[3], M[3];
    ell_point(C, A1, A2, th0, dim, Q0);
    ell_point(C, A1, A2, th1, dim, Q2);
    // Ends closer than NUX_tol_dist cannot be located on the wide span reliably. A straight span
    // with its control point in the middle stands in and is typed as a parabola.
    if (dist(Q0, Q2, dim) <= NUX_tol_dist) {
        for (int i = 0; i < dim; ++i)
            M[i] = 0.5 * (Q0[i] + Q2[i]);
        return nux_bs_conic_w1(Q0, M, Q2, 1.0, nullptr, nullptr, dim, -1);
    }
    /* Widen in the direction of the sweep so that the span runs from th0
     * towards th1 and holds both. */
    const double sg = th1 >= th0 ? 1.0 : -1.0;
    NUX_SPLINE *bs = ell_span(C, A1, A2, th0 - 0.5 * sg, th1 + 0.5 * sg, dim);
    if (!bs) {
        *err = 1;
        return nullptr;
    }
    double u0 = 0.0, u1 = 0.0;
    int e0 = 0, e1 = 0;
    bs->node = bs->node0;
    const int f0 = nux_pt_on_conic(bs, nullptr, Q0, &u0, 1e-7, &e0);
    const int f1 = nux_pt_on_conic(bs, nullptr, Q2, &u1, 1e-7, &e1);
    // Both ends must be found and in the order of the sweep. The two cuts below depend on that
    // order, as the second one is made in what the first leaves.
    if (!f0 || !f1 || e0 || e1 || !(u1 > u0)) {
        *err = 1;
        nux_delete(&bs);
        return nullptr;
    }
    nux_Bez_spl_r(bs, u0);
    nux_Bez_spl_l(bs, u1);
    // Cutting leaves end weights other than 1. They are brought back to 1 before the exact points
    // are copied in, since with weight 1 plain and weighted coordinates are the same.
    nux_bs_reset_w1(bs);
    /* The trimmed ends are the exact points at th0 and th1. */
    std::memcpy(bs->node0->Pw, Q0, sizeof(double) * (size_t)dim);
    std::memcpy(bs->node0->next->next->Pw, Q2, sizeof(double) * (size_t)dim);
    if (bs->node0->next->Pw[dim] == 1.0)
        bs->ctype = 2;
    bs->node = bs->node0;
    return bs;
}

// Cuts the sweep into one to four equal pieces of at most a quarter turn and merges their spans. A
// sweep of 200 degrees takes three pieces of 66.7 degrees. A negative sweep runs the ellipse
// backwards, and one beyond a full turn is shortened to it.
NUX_SPLINE *nux_bs_ell(const double *C, const double *A1, const double *A2, double th0,
                       double th1, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!C || !A1 || !A2 || dim < 2 || dim > 3)
        return nullptr;
    const double D = std::fabs(th1 - th0);
    if (D <= NUX_tol_knot)
        return nullptr;
    if (D <= NUX_tol_knot + 0.5 * kPi) {
        NUX_SPLINE *bs = nux_sp_ell(C, A1, A2, th0, th1, dim, err);
        if (bs)
            bs->form = -2;
        return bs;
    }
    double ang[5];
    int k;
    bool full = false;
    if (D <= NUX_tol_knot + kPi) {
        k = 2;
        ang[1] = 0.5 * (th0 + th1);
    } else if (D <= NUX_tol_knot + 1.5 * kPi) {
        k = 3;
        ang[1] = (2.0 * th0 + th1) / 3.0;
        ang[2] = (th0 + 2.0 * th1) / 3.0;
    } else {
        k = 4;
        if (D > 2.0 * kPi)
            th1 = th1 < th0 ? th0 - 2.0 * kPi : th0 + 2.0 * kPi;
        full = std::fabs(std::fabs(th1 - th0) - 2.0 * kPi) <= NUX_tol_knot;
        ang[1] = (3.0 * th0 + th1) / 4.0;
        ang[2] = 0.5 * (th0 + th1);
        ang[3] = (th0 + 3.0 * th1) / 4.0;
    }
    ang[0] = th0;
    ang[k] = th1;
    NUX_SPLINE *res = nullptr;
    bool all_ell = true;
    // A piece that fails sets err and is skipped, so a spline returned together with an error may
    // lack part of the sweep.
    for (int i = 0; i < k; ++i) {
        int e = 0;
        NUX_SPLINE *sp = nux_sp_ell(C, A1, A2, ang[i], ang[i + 1], dim, &e);
        if (!sp || e) {
            *err = 1;
            if (sp)
                nux_delete(&sp);
            continue;
        }
        if (sp->ctype != 4)
            all_ell = false;
        if (!res) {
            res = sp;
        } else {
            nux_bs_merge(res, &sp);
            if (sp)
                nux_delete(&sp);
        }
    }
    if (!res)
        return nullptr;
    if (all_ell)
        res->ctype = 4;
    /* A whole ellipse closes exactly. */
    if (full && !*err) {
        // The first and last points come from angles a full turn apart and differ by rounding, so
        // the start point is copied over the end.
        NUX_CNODE *last = res->noden;
        while (last->next)
            last = last->next;
        std::memcpy(last->Pw, res->node0->Pw, sizeof(double) * (size_t)dim);
    }
    res->node = res->node0;
    res->form = -2;
    nux_bs_changed(res, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return res;
}

NUX_SPLINE *nux_bs_ellp(const double *C, const double *U, double a, const double *V, double b,
                        const double *P1, const double *P2, int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!C || !U || !V || !P1 || !P2 || dim < 2 || dim > 3)
        return nullptr;
    auto angle = [&](const double *P) {
        double pu = 0.0, pv = 0.0;
        for (int i = 0; i < dim; ++i) {
            pu += (P[i] - C[i]) * U[i];
            pv += (P[i] - C[i]) * V[i];
        }
        // The angle is that of the parametrisation and not the direction seen from the centre.
        // With a = 2 and b = 1 the point (1.414, 0.707) gives atan2(1.414, 1.414), 45 degrees,
        // though it is seen at 26.6 degrees. U and V are taken as unit vectors.
        double th = std::atan2(a * pv, b * pu);
        if (std::fabs(th) < NUX_tol_mach10)
            th = 0.0;
        if (th < 0.0)
            th += 2.0 * kPi;
        return th;
    };
    const double th0 = angle(P1);
    double th1 = angle(P2);
    // Ends at the same angle ask for the whole ellipse; without the added turn the sweep would be
    // empty.
    if (std::fabs(th1 - th0) < NUX_tol_dist)
        th1 = th0 + 2.0 * kPi;
    double A1[3], A2[3];
    for (int i = 0; i < dim; ++i) {
        A1[i] = a * U[i];
        A2[i] = b * V[i];
    }
    return nux_bs_ell(C, A1, A2, th0, th1, dim, err);
}

NUX_SPLINE *nux_bs_conic_pcrv(double t0, double t1, nux_conic_crv_fn f, void *data, int dim,
                              int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!f || dim < 2 || dim > 3) {
        *err = 1;
        return nullptr;
    }
    Pcrv ctx = {f, data, dim, 0};
    return pcrv_rec(t0, t1, ctx, err, 0);
}

} // extern "C"

namespace {

bool finite_vec(const double *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Fits one interval with a conic that matches the end points, the end tangent directions and the
// point at the middle parameter, or halves the interval and merges the two results. err is written
// only on trouble, so the caller sets it to 0 first.
NUX_SPLINE *pcrv_rec(double t0, double t1, Pcrv &ctx, int *err, int depth)
{
    const nux_conic_crv_fn f = ctx.f;
    void *const data = ctx.data;
    const int dim = ctx.dim;
    ++ctx.intervals;
    const double tol = NUX_tol_dist;
    const double tm = 0.5 * (t0 + t1);
    double P0[3], D0[3], P2[3], D2[3], Pm[3], Dm[3];
    if (f(t0, data, P0, D0) != 0 || f(t1, data, P2, D2) != 0 || f(tm, data, Pm, Dm) != 0 ||
        !finite_vec(P0, dim) || !finite_vec(P2, dim) || !finite_vec(Pm, dim) ||
        !finite_vec(D0, dim) || !finite_vec(D2, dim)) {
        *err = 1;
        return nullptr;
    }
    /* Knots rise with the parameter; a reversed interval runs on the
     * negated parameters. */
    double k0 = t0, k1 = t1;
    if (t1 < t0) {
        for (int i = 0; i < dim; ++i) {
            D0[i] = -D0[i];
            D2[i] = -D2[i];
            Dm[i] = -Dm[i];
        }
        k0 = -t0;
        k1 = -t1;
    }
    if (nux_q_dist(P0, P2, tol, dim) && nux_q_dist(P0, Pm, tol, dim) &&
        nux_q_dist(P2, Pm, tol, dim)) {
        *err = 2;
        return nullptr;
    }
    double o[3];
    for (int i = 0; i < dim; ++i)
        o[i] = P2[i] - P0[i];
    // Least squares solution of P0 + s D0 = P2 - u D2, the meeting point of the end tangents. Both
    // s and u must be clearly positive, so that the point lies ahead of the start and behind the
    // end.
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    for (int i = 0; i < dim; ++i) {
        a += D0[i] * D0[i];
        b += D0[i] * D2[i];
        c += o[i] * D0[i];
        d += D2[i] * D2[i];
        e += o[i] * D2[i];
    }
    const double det = d * a - b * b;
    bool split = true;
    double s = 0.0, u = 0.0;
    const bool vertex = std::fabs(det) > NUX_tol_machsqrt &&
                        (s = (d * c - e * b) / det) > 0.1 * tol &&
                        (u = (e * a - b * c) / det) > 0.1 * tol;
    if (vertex) {
        {
            double V[3], Dv[3], Cv[3], Bv[3];
            for (int i = 0; i < dim; ++i)
                V[i] = P0[i] + s * D0[i];
            double G, H, F;
            double Dd[3] = {0, 0, 0}, Cd[3] = {0, 0, 0}, Bd[3] = {0, 0, 0};
            for (int i = 0; i < dim; ++i) {
                Dd[i] = P0[i] - Pm[i];
                Cd[i] = P2[i] - Pm[i];
                Bd[i] = V[i] - Pm[i];
            }
            if (dim == 3) {
                double N[3];
                nux_nrm_3pt(P0, Pm, P2, 3, N);
                cross3(Cd, Bd, Cv);
                cross3(Dd, Cd, Dv);
                cross3(Bd, Dd, Bv);
                G = dot3(N, Cv);
                H = dot3(N, Dv);
                F = dot3(N, Bv);
            } else {
                G = wedge2(Cd, Bd);
                H = wedge2(Dd, Cd);
                F = wedge2(Bd, Dd);
            }
            if (nux_q_sign_3v(G, H, F)) {
                G = std::fabs(G);
                H = std::fabs(H);
                F = std::fabs(F);
                const double sum = G + H + F;
                // The middle point sits almost on a side of the control triangle, so the weight
                // cannot be trusted and a parabola is used.
                if (G < 0.001 * sum || H < 0.001 * sum || F < 0.001 * sum)
                    return nux_bs_conic_w1(P0, V, P2, 1.0, &k0, &k1, dim, -1);
                const double w = H / (2.0 * std::sqrt(G * F));
                // A small weight means a strongly turning piece, and it is better halved. On a
                // circle w is the cosine of half the sweep, so 0.3 corresponds to about 145
                // degrees.
                if (w > 0.3)
                    return nux_bs_conic_w1(P0, V, P2, w, &k0, &k1, dim, -1);
            }
        }
    } else if (nux_q_line_3pt(P0, D0, Pm, P2, D2, tol, dim)) {
        split = false;
    }
    (void)u;
    if (!split) {
        double M[3];
        for (int i = 0; i < dim; ++i)
            M[i] = 0.5 * (P0[i] + P2[i]);
        return nux_bs_conic_w1(P0, M, P2, 1.0, &k0, &k1, dim, -1);
    }
    // Depth alone would still allow a number of intervals that doubles with each level, so the
    // shared count limits the total work as well.
    if (depth >= NUX_CONIC_PCRV_MAX_DEPTH || ctx.intervals >= NUX_CONIC_PCRV_MAX_INTERVALS) {
        /* Halving no longer helps (a curve that no conic follows, or a
         * callback that misbehaves): close the gap with the chord and say
         * the fit failed here. */
        *err = 1;
        double M[3];
        for (int i = 0; i < dim; ++i)
            M[i] = 0.5 * (P0[i] + P2[i]);
        return nux_bs_conic_w1(P0, M, P2, 1.0, &k0, &k1, dim, -1);
    }
    // Each half reports into its own variable, and the second is fitted even if the first failed.
    // A half that yields no spline leaves the other one as the result.
    int ea = 0, eb = 0;
    NUX_SPLINE *A = pcrv_rec(t0, tm, ctx, &ea, depth + 1);
    NUX_SPLINE *B = pcrv_rec(tm, t1, ctx, &eb, depth + 1);
    if (ea || eb)
        *err = 1;
    if (A && B) {
        nux_bs_merge(A, &B);
        if (B)
            nux_delete(&B);
        return A;
    }
    return A ? A : B;
}

} // namespace
