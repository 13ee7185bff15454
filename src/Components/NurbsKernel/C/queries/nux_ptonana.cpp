/* Point on analytic surfaces in closed form. */
#include "NurbsKernel/C/queries/nux_ptonana.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

// Finds the (u, v) of a point on planes, cylinders, cones, spheres, tori, bilinear quadrilaterals
// and surfaces of revolution, without iterating over the surface. The nux_pnt_on_ functions fetch
// the surface's property record and split the point into separate problems for the two parameters,
// such as height along an axis and position on circle arcs; *u and *v are written only on success.
// The _eps functions first drop the point onto the unbounded shape, compare that distance with the
// tolerance, and pass the foot to the matching nux_pnt_on_ function. The _eps_x functions store
// the outcome in a record and also try the knot curves.
double ptonana_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The order is u start, v start, u end, v end, so dom[0] pairs with dom[2] and dom[1] with dom[3].
void ptonana_dom(const NUX_SURFACE *srf, double *dom)
{
    dom[0] = *srf->node0->u;
    dom[1] = *srf->node0->v;
    dom[2] = *srf->noden->u;
    dom[3] = *srf->noden->v;
}

// s on [0, 1] onto [a, b], snapped to an end within snap; false outside.
bool ptonana_map(double s, double a, double b, double snap, double *out)
{
    // Snapping comes before the range test, so a value just outside still counts as the end. snap
    // is in parameter units: on [2, 6] with snap 1e-6, s = -1e-7 gives 1.9999996, which becomes 2.
    double t = a + s * (b - a);
    if (std::fabs(t - a) <= snap)
        t = a;
    else if (std::fabs(t - b) <= snap)
        t = b;
    if (t < a || t > b)
        return false;
    *out = t;
    return true;
}

// The general barycentric formula of a point on the arc.
double ptonana_bary_s(double F, double H, const NUX_SPAN_PRO &a)
{
    // On the arc F is proportional to (1 - s)^2 w0 and H to s^2 w2, so their square roots yield s
    // without solving a quadratic. With w0 = 1 and w2 = 4, a point where H = 4F gives equal roots
    // and s = 0.5.
    if (F >= 0.5)
        return H == 0.0 ? 0.0 : std::sqrt(H * a.w0) / (std::sqrt(F * a.w2) + std::sqrt(H * a.w0));
    return F == 0.0 ? 1.0 : 1.0 - std::sqrt(F * a.w2) / (std::sqrt(H * a.w0) + std::sqrt(F * a.w2));
}

// Near an end the barycentric ratio loses digits; estimate the parameter
// from the control leg at that end instead. Ends given as (near, mid, far)
// points and weights. -1 leaves the general formula in force.
double ptonana_end_s(const double *X, const double *Pn, const double *P1, const double *Pf, const double *leg,
                     double wn, double w1, double wf)
{
    const double ll = ptonana_dot(leg, leg);
    if (ll < NUX_tol_dist2)
        return -1.0;
    double q[3], far[3];
    for (int k = 0; k < 3; ++k) {
        q[k] = X[k] - P1[k];
        far[k] = Pf[k] - Pn[k];
    }
    // w is how far X has moved along the leg, 0 at the near end and 1 at the middle control point.
    // Anything at or before the end takes s = 0.
    const double w = 1.0 - ptonana_dot(q, leg) / ll;
    if (w < NUX_tol_knot)
        return 0.0;
    // s1 is w turned into a parameter of the rational leg, and s2 splits it further to reach the
    // arc. With unit weights and a far end twice the leg away (mu = 2), w = 0.2 gives s1 = 0.2, G
    // = 2, s2 = 0.5 and a result of 0.1.
    const double s1 = w * wn / ((1.0 - w) * w1 + w * wn);
    const double mu = -ptonana_dot(far, leg) / ll;
    const double G = 2.0 * (1.0 - w) * w1 * w1 + w * wn * wf * mu;
    if (std::fabs(G) < NUX_tol_mach10)
        return -1.0;
    double s2 = ((1.0 - w * w) * w1 * w1 + w * w * wn * wf) / G;
    s2 = std::fmin(1.0, std::fmax(0.0, s2));
    // From a quarter of the leg onwards the estimate is not used and the general formula decides.
    if (w >= 0.25)
        return -1.0;
    const double W1 = (1.0 - s1) * (1.0 - s1) * wn + 2.0 * s1 * (1.0 - s1) * w1 + s1 * s1 * wf;
    const double den = std::sqrt((1.0 - s2) * W1) + std::sqrt(s2 * wn);
    if (den == 0.0)
        return -1.0;
    return s1 * std::sqrt(s2 * wn) / den;
}

// Solves for the barycentric coordinates of X in the arc's control triangle and checks the conic
// equation F H = K J^2. There is no test of X's distance from the arc's plane, so callers must
// move the point into that plane first. *t is written only on success.
int ptonana_arc(const NUX_SPAN_PRO &a, const double *X, double *t, double x)
{
    const double v = a.cd * a.cd - a.cc * a.dd;
    // The legs are parallel or one has no length, so the triangle has no area to divide by.
    if (v == 0.0)
        return 0;
    double q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = X[k] - a.P1[k];
    const double qc = ptonana_dot(q, a.c), qd = ptonana_dot(q, a.d);
    double F = (qd * a.cd - qc * a.dd) / v;
    double H = (qc * a.cd - qd * a.cc) / v;
    double J = 1.0 - F - H;
    // A point off the circle by x near an arc's end has a barycentric
    // coordinate of about -x there: clamp at the caller's tolerance, or
    // such points would be lost at every joint of the arcs.
    const double clamp = std::fmax(1e-7, x);
    double *bary[3] = {&F, &H, &J};
    for (double *b : bary) {
        if (*b > -clamp && *b < 0.0)
            *b = 0.0;
        if (*b < 0.0)
            return 0;
    }
    // F + H near zero puts X at the middle control point, where the ratio below is undefined.
    const double K = a.w0 * a.w2 / (4.0 * a.w1 * a.w1);
    if (std::fabs(F * H - J * J * K) > x || F + H < NUX_tol_mach10)
        return 0;
    // r runs from 0 at P0 to 1 at P2; only the outermost hundredths use the end estimate.
    const double r = H / (F + H);
    double s = -1.0;
    if (r < 0.01)
        s = ptonana_end_s(X, a.P0, a.P1, a.P2, a.c, a.w0, a.w1, a.w2);
    else if (r > 0.99) {
        // The arc is read backwards from P2, so the estimate is subtracted from 1. The refusal
        // value -1 must be caught first, or 1 - (-1) = 2 would pass as a parameter.
        const double e = ptonana_end_s(X, a.P2, a.P1, a.P0, a.d, a.w2, a.w1, a.w0);
        if (e >= 0.0)
            s = 1.0 - e;
    }
    if (s < 0.0)
        s = ptonana_bary_s(F, H, a);
    double p = a.t0 + s * (a.t1 - a.t0);
    if (std::fabs(p - a.t0) <= NUX_tol_knot)
        p = a.t0;
    else if (std::fabs(p - a.t1) <= NUX_tol_knot)
        p = a.t1;
    *t = p;
    return 1;
}

// P rotated about the axis into the reference half-plane is tested against
// the meridian arcs, then its radial direction against the circle arcs.
// pole: a point on the axis takes the circle's start (sphere) or fails.
int ptonana_revolved(NUX_SURFACE *srf, const double *P, int kind, const double *centre, const double *axis,
                     const double *ref, const NUX_SPAN_PRO *mer, int nmer, const NUX_SPAN_PRO *cir, int ncir,
                     const double *ccen, double crad, bool pole, double x, double *u, double *v)
{
    // h is the height along the axis and g the distance from it. Rebuilding the point from these
    // two alone removes the angle: with the centre at the origin, axis z and reference x, (3, 4,
    // 5) gives h = 5, g = 5 and M = (5, 0, 5).
    double r[3], rad[3];
    for (int k = 0; k < 3; ++k)
        r[k] = P[k] - centre[k];
    const double h = ptonana_dot(r, axis);
    for (int k = 0; k < 3; ++k)
        rad[k] = r[k] - h * axis[k];
    const double g = std::sqrt(ptonana_dot(rad, rad));
    if (g == 0.0 && !pole)
        return 0;
    double M[3];
    for (int k = 0; k < 3; ++k)
        M[k] = g * ref[k] + h * axis[k] + centre[k];
    double tm = 0.0, tc = 0.0;
    if (!nux_pt_on_bs_con(mer, nmer, M, &tm, x))
        return 0;
    double dom[4];
    ptonana_dom(srf, dom);
    // On the axis every angle names the same point and rad / g is unreliable, so the start of the
    // circle's parameter range stands for all of them.
    if (pole && g < NUX_tol_machsqrt) {
        tc = kind == 1 ? dom[0] : dom[1];
    } else {
        double C[3];
        // C is P's direction scaled to the circle's radius, so this test settles the angle and
        // whether the arcs cover it. P's distance from the surface was judged on the meridian.
        for (int k = 0; k < 3; ++k)
            C[k] = ccen[k] + rad[k] * (crad / g);
        if (!nux_pt_on_bs_con(cir, ncir, C, &tc, x))
            return 0;
    }
    *u = kind == 1 ? tc : tm;
    *v = kind == 1 ? tm : tc;
    return 1;
}

// Sphere and torus records name their meridian and circle rows alike;
// kind 1 has the meridian along v.
template <class Rec>
int ptonana_rev_rec(NUX_SURFACE *srf, const double *P, const Rec &rec, bool pole, double x, double *u, double *v)
{
    // Any kind other than 1 is treated as 2, with the roles of the u and v rows exchanged.
    const bool k1 = rec.kind == 1;
    return ptonana_revolved(srf, P, k1 ? 1 : 2, rec.centre, rec.axis, rec.ref_dir, k1 ? rec.arcs_v : rec.arcs_u,
                            k1 ? rec.narc_v : rec.narc_u, k1 ? rec.arcs_u : rec.arcs_v, k1 ? rec.narc_u : rec.narc_v,
                            k1 ? rec.cen_u : rec.cen_v, k1 ? rec.rad_u : rec.rad_v, pole, x, u, v);
}

double ptonana_d2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// [a, b, n] = (a x b) . n
double ptonana_triple(const double *a, const double *b, const double *n)
{
    return (a[1] * b[2] - a[2] * b[1]) * n[0] + (a[2] * b[0] - a[0] * b[2]) * n[1] + (a[0] * b[1] - a[1] * b[0]) * n[2];
}

// Root of al*s^2 + be*s + ga = 0 for a quadrilateral parameter: s[0] the
// choice, s[1] the other real root when there is one (left alone else).
bool ptonana_plq_root(double al, double be, double ga, double *s)
{
    // Opposite edges that are parallel make the quadratic term vanish, and dividing by it would
    // blow up. Comparing against be keeps the decision independent of the model's size.
    if (std::fabs(al) <= std::fabs(be) * NUX_tol_mach10) {
        if (std::fabs(be) <= NUX_tol_mach10 * std::fabs(ga))
            return false;
        s[0] = -ga / be;
        return true;
    }
    double X[2] = {0.0, 0.0};
    const int n = nux_quad_zero(1.0, be / al, ga / al, X);
    if (n == 1) {
        s[0] = X[0];
    } else if (n == 2) {
        const bool firstIn = X[0] >= 0.0 && X[0] <= 1.0, secondIn = X[1] >= 0.0 && X[1] <= 1.0;
        // A root in [0, 1] is preferred, the first one if both are. With roots 1.4 and 0.3 the
        // second is taken; with 1.4 and -2 the first stays. The other root is kept so that the
        // caller can try it.
        const int pick = firstIn ? 0 : (X[0] < 0.0 || secondIn ? 1 : 0);
        s[0] = X[pick];
        s[1] = X[1 - pick];
    } else {
        // No real root: the vertex of the parabola is the nearest there is.
        s[0] = -be / (2.0 * al);
    }
    return true;
}

// Common entry check. The type must match before the record is fetched, because callers cast it
// from an untyped pointer to the struct for that type.
bool ptonana_prep(NUX_SURFACE *srf, const double *P, double *u, double *v, int type, int *err)
{
    if (err)
        *err = 0;
    return srf && P && u && v && srf->node0 && srf->noden && nux_get_srf_type(srf) == type;
}

} // namespace

extern "C" {

// The first arc that accepts X wins, so at a joint the earlier arc supplies the parameter. *t is
// untouched on a miss.
int nux_pt_on_bs_con(const NUX_SPAN_PRO *arcs, int n, const double *X, double *t, double x)
{
    if (!arcs || !X || !t)
        return 0;
    for (int i = 0; i < n; ++i)
        if (ptonana_arc(arcs[i], X, t, x))
            return 1;
    return 0;
}

int nux_pnt_on_pln(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err)
{
    if (!ptonana_prep(srf, P, u, v, 1, err) || srf->stype != 1)
        return 0;
    int st = 0;
    auto *rec = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(srf, &st));
    if (!rec || rec->det == 0.0)
        return 0;
    // The offset from the origin is s u_dir + w v_dir. The directions need not be perpendicular,
    // so a 2 x 2 system is solved. With u_dir = (2, 0), v_dir = (0, 3) and an offset of (1, 1.5),
    // ru = 2, rv = 4.5 and det = -36, which gives s = 0.5 and w = 0.5.
    double r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = P[k] - rec->origin[k];
    if (std::fabs(ptonana_dot(r, rec->normal)) > x)
        return 0;
    const double ru = ptonana_dot(r, rec->u_dir), rv = ptonana_dot(r, rec->v_dir);
    // det = uv^2 - uu*vv, the negated determinant of the Gram system.
    const double s = (rec->uv * rv - rec->vv * ru) / rec->det;
    const double w = (rec->uv * ru - rec->uu * rv) / rec->det;
    double dom[4], uu = 0.0, vv = 0.0;
    ptonana_dom(srf, dom);
    if (!ptonana_map(s, dom[0], dom[2], NUX_tol_knot, &uu) || !ptonana_map(w, dom[1], dom[3], NUX_tol_knot, &vv))
        return 0;
    *u = uu;
    *v = vv;
    return 1;
}

int nux_pnt_on_cyl(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err)
{
    if (!ptonana_prep(srf, P, u, v, 2, err))
        return 0;
    int st = 0;
    auto *rec = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(srf, &st));
    if (!rec || rec->length == 0.0)
        return 0;
    double r[3], B[3];
    for (int k = 0; k < 3; ++k)
        r[k] = P[k] - rec->cen0[k];
    // a is the height above the base circle. B is P slid down into the base plane, so the base
    // arcs check both the radius and the angle.
    const double a = ptonana_dot(r, rec->axis);
    for (int k = 0; k < 3; ++k)
        B[k] = r[k] - a * rec->axis[k] + rec->cen0[k];
    double dom[4], ta = 0.0, tc = 0.0;
    ptonana_dom(srf, dom);
    const double lo = rec->kind == 1 ? dom[0] : dom[1], hi = rec->kind == 1 ? dom[2] : dom[3];
    // The height becomes a fraction of the axis range: a = 2.5 on a length of 10 is 0.25, which is
    // 1 on a range of [0, 4]. The snap is scaled by the same range.
    if (!ptonana_map(a / rec->length, lo, hi, NUX_tol_knot * (hi - lo), &ta))
        return 0;
    if (!nux_pt_on_bs_con(rec->arcs, rec->narc, B, &tc, x))
        return 0;
    *u = rec->kind == 1 ? ta : tc;
    *v = rec->kind == 1 ? tc : ta;
    return 1;
}

int nux_pnt_on_cne(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err)
{
    if (!ptonana_prep(srf, P, u, v, 3, err))
        return 0;
    int st = 0;
    auto *rec = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(srf, &st));
    if (!rec || rec->height == 0.0)
        return 0;
    const bool axisInU = rec->kind == 1 || rec->kind == 3;
    double dom[4];
    ptonana_dom(srf, dom);
    const double lo = axisInU ? dom[0] : dom[1], hi = axisInU ? dom[2] : dom[3];
    const double clo = axisInU ? dom[1] : dom[0];
    double S0[3], S1[3], r[3], rad[3];
    // Opposite corners of the domain lie on different end circles, so their heights show which way
    // the axis parameter runs.
    if (nux_eval_srf_0(dom[0], dom[1], srf, S0) < 0 || nux_eval_srf_0(dom[2], dom[3], srf, S1) < 0)
        return 0;
    for (int k = 0; k < 3; ++k) {
        r[k] = P[k] - rec->cen0[k];
        S0[k] -= rec->cen0[k];
        S1[k] -= rec->cen0[k];
    }
    const double a = ptonana_dot(r, rec->axis);
    // The record runs from the smaller circle; the surface may run either way.
    const bool up = ptonana_dot(S1, rec->axis) > ptonana_dot(S0, rec->axis);
    // When the surface runs from the larger circle the fraction is reversed: a height of 3 out of
    // 10 becomes 0.7.
    const double s = up ? a / rec->height : 1.0 - a / rec->height;
    double ta = 0.0, tc = 0.0;
    if (!ptonana_map(s, lo, hi, NUX_tol_knot * (hi - lo), &ta))
        return 0;
    for (int k = 0; k < 3; ++k)
        rad[k] = r[k] - a * rec->axis[k];
    const double g = std::sqrt(ptonana_dot(rad, rad));
    // The radius is matched at the caller's tolerance, so that a large model
    // is not held to an absolute 1e-7.
    if (std::fabs(g - ((rec->height - a) * rec->rad0 + a * rec->rad1) / rec->height) > x)
        return 0;
    if (g < NUX_tol_knot * (hi - lo)) {
        // A point on the axis belongs to the cone only if the small circle has shrunk to a point.
        if (rec->rad0 >= NUX_tol_knot * (hi - lo))
            return 0;
        tc = clo; // the apex
    } else {
        double C[3];
        // The angle is looked up on the cen1 circle, because the one at cen0 may have no radius.
        for (int k = 0; k < 3; ++k)
            C[k] = rec->cen1[k] + rad[k] * (rec->rad1 / g);
        if (!nux_pt_on_bs_con(rec->arcs, rec->narc, C, &tc, x))
            return 0;
    }
    *u = axisInU ? ta : tc;
    *v = axisInU ? tc : ta;
    return 1;
}

int nux_pnt_on_sph(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err)
{
    if (!ptonana_prep(srf, P, u, v, 4, err))
        return 0;
    int st = 0;
    auto *rec = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(srf, &st));
    // A sphere may meet its axis, so points there are accepted as poles.
    return rec ? ptonana_rev_rec(srf, P, *rec, true, x, u, v) : 0;
}

int nux_pnt_on_tor(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err)
{
    if (!ptonana_prep(srf, P, u, v, 5, err))
        return 0;
    int st = 0;
    auto *rec = static_cast<NUX_PRO_TOR *>(nux_get_srf_pro(srf, &st));
    // A point exactly on the torus axis has no angle and is refused.
    return rec ? ptonana_rev_rec(srf, P, *rec, false, x, u, v) : 0;
}


// Bilinear quadrilateral: each parameter from the quadratic whose roots put
// P on the straight line between two opposite edges.
int nux_pnt_on_plq(NUX_SURFACE *srf, double *P, double *u, double *v, double x)
{
    // P is an input and an output: it is moved onto the quadrilateral's plane, and stays moved
    // even when a later step returns 0. Pass a copy if the original is needed.
    if (!ptonana_prep(srf, P, u, v, 21, nullptr))
        return 0;
    double dom[4];
    ptonana_dom(srf, dom);
    double A[3], B[3], C[3], D[3], M[3], n[3];
    if (nux_eval_srf_0(dom[0], dom[1], srf, A) < 0 || nux_eval_srf_0(dom[2], dom[1], srf, B) < 0 ||
        nux_eval_srf_0(dom[2], dom[3], srf, C) < 0 || nux_eval_srf_0(dom[0], dom[3], srf, D) < 0)
        return 0;
    const int nr = nux_eval_srf_norm_mid(srf, M, n);
    if (nr != 0 && nr != 1)
        return 0;
    // Looks for an edge shrunk to a point. At that point one of the two quadratics below has only
    // zero coefficients and ptonana_plq_root would fail, so its parameters are set directly.
    int kind = 0;
    const double *K = nullptr;
    if (nux_q_V_equal(A, B, 3)) {
        kind = 2;
        K = A;
    } else if (nux_q_V_equal(B, C, 3)) {
        kind = 3;
        K = B;
    }
    if (nux_q_V_equal(C, D, 3)) {
        kind = 4;
        K = C;
    } else if (nux_q_V_equal(D, A, 3)) {
        kind = 5;
        K = D;
    }
    double r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = P[k] - M[k];
    // The offset is kept for the tolerance test at the end, since P itself is about to lose it. An
    // offset within the rounding of P's own size is not removed.
    const double delta = ptonana_dot(r, n);
    if (std::fabs(delta) > std::sqrt(ptonana_dot(P, P)) * NUX_tol_mach)
        for (int k = 0; k < 3; ++k)
            P[k] -= delta * n[k];
    // Marks a root that was not found; ptonana_plq_root leaves s[1] alone when there is no second
    // one.
    const double none = 1e15;
    double s[2] = {none, none}, w[2] = {none, none};
    if (K && nux_q_V_equal(P, K, 3)) {
        // The parameter across the shrunk edge is fixed by which edge it is: 1 in u for B = C, 1
        // in v for C = D, otherwise 0. The one along it is arbitrary and takes 0.
        s[0] = kind == 3 ? 1.0 : 0.0;
        w[0] = kind == 4 ? 1.0 : 0.0;
    } else {
        double BA[3], CD[3], DA[3], CB[3], AP[3], BP[3], DP[3];
        for (int k = 0; k < 3; ++k) {
            BA[k] = B[k] - A[k];
            CD[k] = C[k] - D[k];
            DA[k] = D[k] - A[k];
            CB[k] = C[k] - B[k];
            AP[k] = A[k] - P[k];
            BP[k] = B[k] - P[k];
            DP[k] = D[k] - P[k];
        }
        // P is on the line joining A + s BA and D + s CD when the cross product of the two offsets
        // from P has no part along n, which is a quadratic in s. On the unit square with P =
        // (0.25, 0.5) the coefficients are 0, 1 and -0.25, so s = 0.25. w follows in the same way
        // from the other two edges.
        if (!ptonana_plq_root(ptonana_triple(BA, CD, n), ptonana_triple(BA, DP, n) + ptonana_triple(AP, CD, n),
                              ptonana_triple(AP, DP, n), s) ||
            !ptonana_plq_root(ptonana_triple(DA, CB, n), ptonana_triple(DA, BP, n) + ptonana_triple(AP, CB, n),
                              ptonana_triple(AP, BP, n), w))
            return 0;
    }
    // Of the root combinations the nearest surface point wins, the first
    // choices kept on equal distances.
    double su[2], sv[2];
    for (int i = 0; i < 2; ++i) {
        su[i] = dom[0] + s[i] * (dom[2] - dom[0]);
        sv[i] = dom[1] + w[i] * (dom[3] - dom[1]);
    }
    int ci = 0, cj = 0;
    if (s[1] != none || w[1] != none) {
        double S[3];
        if (nux_eval_srf_0(su[0], sv[0], srf, S) < 0)
            return 0;
        double best = ptonana_d2(S, P);
        // The surface is evaluated for the other combinations only when the first choice misses P
        // by more than x.
        if (best > x * x) {
            const int combo[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            for (const auto &c : combo) {
                if (s[c[0]] == none || w[c[1]] == none || nux_eval_srf_0(su[c[0]], sv[c[1]], srf, S) < 0)
                    continue;
                const double d2 = ptonana_d2(S, P);
                if (d2 < best) {
                    best = d2;
                    ci = c[0];
                    cj = c[1];
                }
            }
        }
    }
    double uu = 0.0, vv = 0.0;
    if (std::fabs(delta) > x || !ptonana_map(s[ci], dom[0], dom[2], NUX_tol_knot, &uu) ||
        !ptonana_map(w[cj], dom[1], dom[3], NUX_tol_knot, &vv))
        return 0;
    *u = uu;
    *v = vv;
    return 1;
}

int nux_pnt_on_srv(NUX_SURFACE *srf, const double *P, double *u, double *v, NUX_PRO_SRV *rec, double x, int *err)
{
    // rec belongs to the caller and is reused between calls. Its srf field is read and its rows
    // may be freed here, so it must be initialised before the first call.
    if (!ptonana_prep(srf, P, u, v, 6, err) || !rec)
        return 0;
    // The cache is keyed on the surface pointer alone. If a surface is edited in place, call
    // nux_db_srv_data so that the rows are built again.
    if (rec->srf != srf) {
        nux_pro_srv_rows_free(rec);
        if (!nux_set_pro_srv(srf, rec)) {
            // A half-built record must not pass for this surface's.
            nux_db_srv_data(rec);
            return 0;
        }
    }
    const bool k1 = rec->kind == 1;
    // The profile may be any spline, so it goes through nux_pt_on_bs; only the circle direction
    // uses arcs.
    NUX_SPLINE *profile = k1 ? &rec->row_v.bs : &rec->row_u.bs;
    double r[3], rad[3], M[3];
    for (int k = 0; k < 3; ++k)
        r[k] = P[k] - rec->centre[k];
    const double h = ptonana_dot(r, rec->axis);
    for (int k = 0; k < 3; ++k)
        rad[k] = r[k] - h * rec->axis[k];
    const double g = std::sqrt(ptonana_dot(rad, rad));
    for (int k = 0; k < 3; ++k)
        M[k] = g * rec->ref_dir[k] + h * rec->axis[k] + rec->centre[k];
    double tm = 0.0, tc = 0.0;
    if (!nux_pt_on_bs(profile, M, &tm, x, err))
        return 0;
    // On the axis the angle is undefined and dividing by g would magnify rounding, so the circle
    // parameter takes its start value.
    if (g < NUX_tol_machsqrt) {
        double dom[4];
        ptonana_dom(srf, dom);
        tc = k1 ? dom[0] : dom[1];
    } else {
        double C[3];
        for (int k = 0; k < 3; ++k)
            C[k] = rec->centre[k] + rad[k] * (rec->radius / g);
        if (!nux_pt_on_bs_con(rec->arcs, rec->narc, C, &tc, x))
            return 0;
    }
    *u = k1 ? tc : tm;
    *v = k1 ? tm : tc;
    return 1;
}

// Frees the rows but not rec itself. Clearing srf makes the next nux_pnt_on_srv call rebuild the
// record.
void nux_db_srv_data(NUX_PRO_SRV *rec)
{
    if (!rec)
        return;
    nux_pro_srv_rows_free(rec);
    rec->srf = nullptr;
}

} // extern "C"

namespace {

// Foot point F on the unbounded shape and the distance d of P from it:
// signed for planes, cylinders, spheres and tori, unsigned for cones.
// False where the foot is not defined (on an axis, centre or spine).
bool ptonana_foot(NUX_SURFACE *srf, int type, const double *P, double *F, double *d)
{
    int st = 0;
    void *pro = nux_get_srf_pro(srf, &st);
    if (!pro)
        return false;
    double r[3], rad[3];
    switch (type) {
    // Planes and bilinear quadrilaterals share one record type, so a single projection along the
    // normal serves both.
    case 1:
    case 21: {
        auto *rec = static_cast<NUX_PRO_PLN *>(pro);
        for (int k = 0; k < 3; ++k)
            r[k] = P[k] - rec->origin[k];
        *d = ptonana_dot(r, rec->normal);
        for (int k = 0; k < 3; ++k)
            F[k] = P[k] - *d * rec->normal[k];
        return true;
    }
    case 2: {
        auto *rec = static_cast<NUX_PRO_CYL *>(pro);
        for (int k = 0; k < 3; ++k)
            r[k] = P[k] - rec->cen0[k];
        const double a = ptonana_dot(r, rec->axis);
        for (int k = 0; k < 3; ++k)
            rad[k] = r[k] - a * rec->axis[k];
        const double g = std::sqrt(ptonana_dot(rad, rad));
        if (g == 0.0)
            return false;
        // The height is kept and not limited to the cylinder's length; the closed-form test
        // rejects a foot beyond the ends. With radius 2, a point 3 from the axis gives d = 1 and a
        // point 1 from it gives d = -1.
        for (int k = 0; k < 3; ++k)
            F[k] = rec->cen0[k] + a * rec->axis[k] + rad[k] * (rec->radius / g);
        *d = g - rec->radius;
        return true;
    }
    case 3: {
        auto *rec = static_cast<NUX_PRO_CNE *>(pro);
        for (int k = 0; k < 3; ++k)
            r[k] = P[k] - rec->cen0[k];
        const double a = ptonana_dot(r, rec->axis);
        for (int k = 0; k < 3; ++k)
            rad[k] = r[k] - a * rec->axis[k];
        const double g = std::sqrt(ptonana_dot(rad, rad));
        // On the axis there is no half-plane to project in, so P is passed on as its own foot.
        // nux_pnt_on_cne then accepts it only at the apex, where the radius is zero as well.
        if (g == 0.0) {
            for (int k = 0; k < 3; ++k)
                F[k] = P[k];
            *d = 0.0;
            return true;
        }
        // The generator in P's half-plane, from the base to the top circle.
        double G0[3], L[3], q[3];
        for (int k = 0; k < 3; ++k) {
            G0[k] = rec->cen0[k] + rad[k] * (rec->rad0 / g);
            L[k] = rec->cen1[k] + rad[k] * (rec->rad1 / g) - G0[k];
            q[k] = P[k] - G0[k];
        }
        const double ll = ptonana_dot(L, L);
        if (ll == 0.0)
            return false;
        // t is not limited to [0, 1], so the foot may lie past either circle on the extended cone.
        const double t = ptonana_dot(q, L) / ll;
        for (int k = 0; k < 3; ++k)
            F[k] = G0[k] + t * L[k];
        *d = std::sqrt(ptonana_d2(F, P));
        return true;
    }
    case 4: {
        auto *rec = static_cast<NUX_PRO_SPH *>(pro);
        for (int k = 0; k < 3; ++k)
            r[k] = P[k] - rec->centre[k];
        const double g = std::sqrt(ptonana_dot(r, r));
        if (g == 0.0)
            return false;
        for (int k = 0; k < 3; ++k)
            F[k] = rec->centre[k] + r[k] * (rec->radius / g);
        *d = g - rec->radius;
        return true;
    }
    case 5: {
        auto *rec = static_cast<NUX_PRO_TOR *>(pro);
        double G[3], w[3];
        for (int k = 0; k < 3; ++k)
            r[k] = P[k] - rec->centre[k];
        const double h = ptonana_dot(r, rec->axis);
        for (int k = 0; k < 3; ++k)
            rad[k] = r[k] - h * rec->axis[k];
        const double a = std::sqrt(ptonana_dot(rad, rad));
        if (a == 0.0)
            return false;
        // G is the nearest point of the circle at the tube's centre. With major 5, minor 1, axis z
        // and P = (8, 0, 4): G = (5, 0, 0), w = (3, 0, 4), b = 5, so F = (5.6, 0, 0.8) and d = 4.
        for (int k = 0; k < 3; ++k) {
            G[k] = rec->centre[k] + rad[k] * (rec->major / a);
            w[k] = P[k] - G[k];
        }
        const double b = std::sqrt(ptonana_dot(w, w));
        if (b == 0.0)
            return false;
        for (int k = 0; k < 3; ++k)
            F[k] = G[k] + w[k] * (rec->minor / b);
        *d = b - rec->minor;
        return true;
    }
    default:
        return false;
    }
}

// The distance decides first; the foot point then goes to the closed form
// at the kernel's distance tolerance. F receives the foot.
int ptonana_eps(NUX_SURFACE *srf, int type, const double *P, double *u, double *v, double x, double *dist,
                double *F, int *err)
{
    if (dist)
        *dist = 0.0;
    const int got = srf && P ? nux_get_srf_type(srf) : -1;
    // Type 1 also admits type 21. Another mismatch passes -1 to ptonana_prep, so err is still
    // cleared before the call ends.
    const bool match = got == type || (type == 1 && got == 21);
    if (!ptonana_prep(srf, P, u, v, match ? got : -1, err))
        return 0;
    double d = 0.0;
    if (!ptonana_foot(srf, got, P, F, &d))
        return 0;
    // The distance is stored before the tolerance test, so a caller can read it after a miss.
    if (dist)
        *dist = d;
    if (std::fabs(d) > x)
        return 0;
    // The foot already lies on the unbounded shape, so what the closed form mainly settles is
    // whether the surface's own domain covers it.
    switch (got) {
    case 1:
        return nux_pnt_on_pln(srf, F, u, v, NUX_tol_dist, err);
    case 21: {
        // nux_pnt_on_plq moves the point it is given, so it gets a copy and F keeps the foot.
        double Q[3] = {F[0], F[1], F[2]};
        return nux_pnt_on_plq(srf, Q, u, v, NUX_tol_dist);
    }
    case 2:
        return nux_pnt_on_cyl(srf, F, u, v, NUX_tol_dist, err);
    case 3:
        return nux_pnt_on_cne(srf, F, u, v, NUX_tol_dist, err);
    case 4:
        return nux_pnt_on_sph(srf, F, u, v, NUX_tol_dist, err);
    case 5:
        return nux_pnt_on_tor(srf, F, u, v, NUX_tol_dist, err);
    default:
        return 0;
    }
}

// The record takes the distance, (u, v) and foot; the knot curves are
// tried as well unless the point is already too far from the shape.
int ptonana_eps_x(NUX_SURFACE *srf, int type, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err)
{
    if (err)
        *err = 0;
    if (!rec)
        return 0;
    // The flags are cleared before the type check, so a refused surface does not leave earlier
    // hits in rec.
    rec->u_edge = rec->v_edge = rec->srf_flag = 0;
    const int got = srf && P ? nux_get_srf_type(srf) : -1;
    if (got != type && !(type == 1 && got == 21))
        return 0;
    double u = rec->uv[0], v = rec->uv[1], d = HUGE_VAL, F[3] = {0, 0, 0};
    rec->srf_flag = ptonana_eps(srf, type, P, &u, &v, x, &d, F, err);
    rec->dist = d;
    // uv is replaced only by a hit; otherwise the values from the caller stay.
    if (rec->srf_flag) {
        rec->uv[0] = u;
        rec->uv[1] = v;
    }
    for (int k = 0; k < 3; ++k)
        rec->S[k] = F[k];
    // Written as a negated comparison so that a distance that is not a number also stops here.
    if (!srf || !P || !(std::fabs(d) <= x))
        return rec->srf_flag;
    // A knot curve hit is enough for a 1 even when the surface test failed, so read srf_flag to
    // tell which of them succeeded.
    const int knot = nux_pt_on_kntcrv_eps(srf, P, rec, x);
    return rec->srf_flag || knot ? 1 : 0;
}

} // namespace

extern "C" {

// This wrapper and the four after it differ only in the type number; the foot point is computed
// and dropped.
int nux_pt_on_pln_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist, int *err)
{
    double F[3];
    return ptonana_eps(srf, 1, P, u, v, x, dist, F, err);
}

int nux_pt_on_cyl_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist, int *err)
{
    double F[3];
    return ptonana_eps(srf, 2, P, u, v, x, dist, F, err);
}

int nux_pt_on_cne_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist, int *err)
{
    double F[3];
    return ptonana_eps(srf, 3, P, u, v, x, dist, F, err);
}

int nux_pt_on_sph_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist, int *err)
{
    double F[3];
    return ptonana_eps(srf, 4, P, u, v, x, dist, F, err);
}

int nux_pt_on_tor_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist, int *err)
{
    double F[3];
    return ptonana_eps(srf, 5, P, u, v, x, dist, F, err);
}

// The _x forms keep the foot point in rec->S and, unlike the plain ones, can also succeed through
// a knot curve.
int nux_pt_on_pln_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err)
{
    return ptonana_eps_x(srf, 1, P, rec, x, err);
}

int nux_pt_on_cyl_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err)
{
    return ptonana_eps_x(srf, 2, P, rec, x, err);
}

int nux_pt_on_cne_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err)
{
    return ptonana_eps_x(srf, 3, P, rec, x, err);
}

int nux_pt_on_sph_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err)
{
    return ptonana_eps_x(srf, 4, P, rec, x, err);
}

int nux_pt_on_tor_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err)
{
    return ptonana_eps_x(srf, 5, P, rec, x, err);
}

} // extern "C"
