// Closest point of a surface inside a parameter box. Everything lives on
// the stack; nothing is kept between calls.
#include "NurbsKernel/C/queries/nux_clspsrf.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"

#include <cmath>

namespace nux_clspsrf_impl {

// Finds the point of a surface nearest to Q inside a parameter box by descending on the squared
// distance. A grid of samples picks the start, then at most 40 steps follow. A step tries Newton,
// then steepest descent, then a single axis or box-side direction, until one of them succeeds.
// Their directions feed a line search that brackets a minimum and shrinks the bracket by cubic
// interpolation. The sample taken at the current parameters is carried from step to step, so its
// gradient and distance serve the next step without another evaluation.
inline double cs_dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double cs_dot2(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1]; }

/* The line u0 + t dir: the caller's sample at lo, a second one at hi. */
struct CsLine {
    NUX_SURFACE *srf;
    const double *Q;
    double u0, v0;
    double dir[2];
    // lo, glo and *S belong to one point, hi, ghi and S2 to the other. While a bracket is open the
    // three of a group must change together, because cubic() reads them all.
    double lo = 0.0, hi = 0.0;
    double glo = 0.0, ghi = 0.0;
    as_clsp_srf_pt *S = nullptr; // at lo
    as_clsp_srf_pt S2{}; // at hi

    bool eval(double t, as_clsp_srf_pt *out) const
    {
        return as_clsp_eval_1(u0 + t * dir[0], v0 + t * dir[1], Q, srf, out) >= 0;
    }
    // Slope of the squared distance in t by the chain rule: grad (3, -2) with dir (0, 1) gives -2.
    double g(const as_clsp_srf_pt &s) const { return cs_dot2(s.grad, dir); }

    /* Bracket update at t: 3 exact hit, 1 done, 0 go on, -1 not unimodal,
     * -2 failed evaluation. */
    int update(double t)
    {
        const double ms = NUX_tol_machsqrt;
        as_clsp_srf_pt M;
        if (!eval(t, &M))
            return -2;
        const double gm = g(M);
        // Q itself is reached. Both ends collapse onto t, since callers compute the final
        // parameters from lo.
        if (M.d2 < NUX_tol_mach) {
            lo = hi = t;
            *S = M;
            return 3;
        }
        if (std::fabs(gm) < ms) {
            lo = hi = t;
            *S = M;
            return 1;
        }
        if (gm > 0.0) {
            hi = t;
            S2 = M;
            ghi = gm;
        } else if (M.d2 < S->d2) {
            lo = t;
            *S = M;
            glo = gm;
        } else {
            // Still falling at t yet no lower than at lo, so the distance rose in between and a
            // minimum lies before t. The upper end moves here although ghi is then negative; -1
            // tells the caller that the slopes do not suit cubic().
            hi = t;
            S2 = M;
            ghi = gm;
            return -1;
        }
        return hi - lo < ms ? 1 : 0;
    }

    /* Cubic candidate matching f and g at both ends, else the midpoint. */
    double cubic() const
    {
        const double ms = NUX_tol_machsqrt;
        const double W = hi - lo, mid = 0.5 * (lo + hi);
        // A is the cubic's leading coefficient and B twice its second one, both multiplied by W.
        // Then W p'(t) = 3 A t^2 + B t + C, and D is the discriminant with C eliminated.
        const double A = (glo + ghi) / W - 2.0 * (S2.d2 - S->d2) / (W * W);
        const double B = ghi - glo - 3.0 * A * (lo + hi);
        const double D =
            B * B - 6.0 * A * (W * (glo + ghi) - 3.0 * A * (lo * lo + hi * hi) - (lo + hi) * B);
        // A near zero means a nearly quadratic distance, where dividing by 6 A would blow up. For
        // (t - 1)^2 on [0, 4] the slopes are -2 and 6 and the values 1 and 9, so A = 4 / 4 - 2 * 8
        // / 16 = 0 and the midpoint 2 is taken.
        if (std::fabs(A) < ms || D < 0.0)
            return mid;
        const double r = std::sqrt(D);
        const double t1 = (-B - r) / (6.0 * A), t2 = (-B + r) / (6.0 * A);
        // With a falling slope at lo and a rising one at hi, p' changes sign once inside, so the
        // root found there is the minimum.
        if (t1 > lo && t1 < hi)
            return t1;
        if (t2 > lo && t2 < hi)
            return t2;
        return mid;
    }

    /* Shrinks [lo, hi] to the minimum; the result as the ray search's. */
    int refine()
    {
        const double ms = NUX_tol_machsqrt;
        // pass restarts after a bisection phase, so 1000 bounds the cubic steps between two such
        // phases, not their total.
        for (int pass = 0; pass < 1000; ++pass) {
            // The signs are tested on each pass because update() can leave a negative slope at hi.
            if (glo > 0.0 || ghi < 0.0)
                return -1;
            const double t = cubic();
            // A candidate within ms of an end counts as that end. Nothing is copied for lo, whose
            // sample *S already is.
            if (t < lo + ms)
                return 1;
            if (t > hi - ms) {
                *S = S2;
                lo = hi;
                return 1;
            }
            int r = update(t);
            if (r == -2 || r == 1 || r == 3)
                return r;
            if (r == 0)
                continue;
            // Not unimodal: bisect until two normal updates in a row.
            pass = -1;
            // Halving does not use the slope at hi, so it works where the cubic does not. If a bad
            // update leaves the bracket narrower than ms, lo is accepted as the result.
            int normal = 0;
            bool last_bad = true;
            while (hi - lo >= ms && normal < 2) {
                r = update(0.5 * (lo + hi));
                if (r == -2 || r == 1 || r == 3)
                    return r;
                if (r == 0) {
                    ++normal;
                    last_bad = false;
                } else {
                    normal = 0;
                    last_bad = true;
                }
            }
            if (last_bad)
                return 1;
        }
        return -1;
    }
};

/* Bracketing along the ray; 0 leaves a bracket [lo, hi] for refine(). */
int cs_bracket(CsLine &L, const double *box, double step)
{
    const double ms = NUX_tol_machsqrt;
    as_clsp_srf_pt &S = *L.S;
    L.lo = L.hi = 0.0;
    if (S.d2 < NUX_tol_mach)
        return 3;
    L.glo = L.g(S);
    // A clearly rising slope is refused; one within ms of zero means the start is already
    // stationary along this ray.
    if (L.glo > ms)
        return -1;
    if (L.glo > -ms)
        return 1;
    const double du = L.dir[0], dv = L.dir[1];
    // T is the ray parameter at the first box side met; a zero component meets none. From u0 = 0.2
    // with du = 0.5 and umax = 1, T = 1.6.
    double T = HUGE_VAL;
    if (du != 0.0)
        T = ((du > 0.0 ? box[2] : box[0]) - L.u0) / du;
    if (dv != 0.0) {
        const double Tv = ((dv > 0.0 ? box[3] : box[1]) - L.v0) / dv;
        if (Tv < T)
            T = Tv;
    }
    if (T < ms) {
        L.lo = L.hi = T;
        return 2;
    }
    // At the head of the loop hi = lo + c. A lower, still falling sample moves both ends on by c;
    // one that is no lower pulls hi halfway back to lo. With step 1 and lo = 0, rejected trials
    // run 1, 0.5, 0.25. The halved c is kept for later advances, and the five halvings are counted
    // over the whole march.
    double c = step;
    L.hi = step;
    int halvings = 0;
    while (L.hi < T && halvings < 5) {
        if (!L.eval(L.hi, &L.S2))
            return -2;
        L.ghi = L.g(L.S2);
        if (L.S2.d2 < NUX_tol_mach) {
            S = L.S2;
            L.lo = L.hi;
            return 3;
        }
        if (L.ghi > ms)
            return 0;
        if (L.ghi > -ms) {
            S = L.S2;
            L.lo = L.hi;
            return 1;
        }
        if (L.hi - L.lo < ms)
            return 1;
        if (L.S2.d2 >= S.d2) {
            c *= 0.5;
            L.hi -= c;
            ++halvings;
        } else {
            S = L.S2;
            L.glo = L.ghi;
            L.lo = L.hi;
            L.hi += c;
        }
    }
    if (halvings >= 5)
        return -1;
    // The side is reached.
    L.hi = T;
    if (!L.eval(T, &L.S2))
        return -2;
    L.ghi = L.g(L.S2);
    if (L.S2.d2 < NUX_tol_mach) {
        S = L.S2;
        L.lo = T;
        return 3;
    }
    if (L.ghi > ms)
        return 0;
    if (L.ghi > -ms) {
        S = L.S2;
        L.lo = T;
        return 1;
    }
    // Still falling at the side and lower than before: the box, not the slope, ends the descent.
    if (L.S2.d2 < S.d2) {
        S = L.S2;
        L.lo = T;
        return 2;
    }
    // Still descending at the side but higher there: back off.
    double w = 0.5 * (T - L.lo);
    // Trials close in on lo: for lo = 0 and T = 1, hi runs 0.5, 0.25, 0.125 and so on, at most
    // five times, until a rising slope gives refine() its bracket.
    L.hi = T - w;
    for (int k = 0; k < 5; ++k) {
        if (!L.eval(L.hi, &L.S2))
            return -2;
        L.ghi = L.g(L.S2);
        if (L.S2.d2 < NUX_tol_mach) {
            S = L.S2;
            L.lo = L.hi;
            return 3;
        }
        if (L.ghi > ms)
            return 0;
        if (L.ghi > -ms || L.hi - L.lo < ms)
            return 1;
        if (L.S2.d2 < S.d2)
            return -1;
        w *= 0.5;
        L.hi -= w;
    }
    return -1;
}

/* Position of (u, v) against the box: -1 outside, 0 interior, 1..4 sides
 * (vmin, umax, vmax, umin), 5..8 corners. */
int cs_position(double u, double v, const double *box)
{
    // The tolerance applies on both sides of a border, so a point a rounding error beyond it still
    // counts as on it. In the unit box (1, 0) is near both umax and vmin and yields 5.
    const double tol = NUX_tol_machsqrt;
    if (u < box[0] - tol || u > box[2] + tol || v < box[1] - tol || v > box[3] + tol)
        return -1;
    const bool vmax = v >= box[3] - tol, vmin = v <= box[1] + tol;
    if (u <= box[0] + tol)
        return vmax ? 7 : (vmin ? 8 : 4);
    if (u >= box[2] - tol)
        return vmax ? 6 : (vmin ? 5 : 2);
    return vmax ? 3 : (vmin ? 1 : 0);
}

/* True when the direction leaves the box at the position (or outside). */
bool cs_exits(int pos, double du, double dv)
{
    // A corner lies on two sides, so its code occurs in two tests: 6 rejects du > 0 as well as dv
    // > 0. Motion along a side passes.
    if (pos < 0)
        return true;
    if (du > 0.0 && (pos == 2 || pos == 5 || pos == 6))
        return true;
    if (du < 0.0 && (pos == 4 || pos == 7 || pos == 8))
        return true;
    if (dv > 0.0 && (pos == 3 || pos == 6 || pos == 7))
        return true;
    if (dv < 0.0 && (pos == 1 || pos == 5 || pos == 8))
        return true;
    return false;
}

/* Descent direction along the boundary at pos; false when there is none. */
bool cs_boundary_dir(int pos, const double *g, double *d)
{
    const double tol = NUX_tol_machsqrt, gu = g[0], gv = g[1];
    d[0] = d[1] = 0.0;
    switch (pos) {
    case 2:
    case 4:
        // On a u side only v can vary, so the direction is v against the sign of gv.
        if (std::fabs(gv) <= tol)
            return false;
        d[1] = gv < 0.0 ? 1.0 : -1.0;
        return true;
    case 1:
    case 3:
        if (std::fabs(gu) <= tol)
            return false;
        d[0] = gu < 0.0 ? 1.0 : -1.0;
        return true;
    // A corner allows two inward moves. At umax, vmin these are -u, which descends when gu > 0,
    // and +v, which descends when gv < 0; the steeper one wins. For g = (3, -2) the test -2 > -3
    // holds, giving d = (-1, 0). The other corners mirror this.
    case 5:
        if (gu <= tol && gv >= -tol)
            return false;
        if (gv > -gu)
            d[0] = -1.0;
        else
            d[1] = 1.0;
        return true;
    case 6:
        if (gu <= tol && gv <= tol)
            return false;
        if (gu >= gv)
            d[0] = -1.0;
        else
            d[1] = -1.0;
        return true;
    case 7:
        if (gu >= -tol && gv <= tol)
            return false;
        if (gu < -gv)
            d[0] = 1.0;
        else
            d[1] = -1.0;
        return true;
    case 8:
        if (gu >= -tol && gv >= -tol)
            return false;
        if (gv > gu)
            d[0] = 1.0;
        else
            d[1] = 1.0;
        return true;
    default:
        return false;
    }
}

/* Shortens (du, dv) so that it stays in the box where the box binds. */
void cs_fit_step(double u, double v, const double *box, double *du, double *dv)
{
    const double ru = *du > 0.0 ? box[2] - u : u - box[0];
    const double rv = *dv > 0.0 ? box[3] - v : v - box[1];
    const double au = std::fabs(*du), av = std::fabs(*dv);
    // Cross products compare ru / au with rv / av without dividing by a component that may be
    // zero; hv < hu means u meets its side first.
    const double hv = av * ru, hu = au * rv;
    if (hu <= NUX_tol_mach10 && hv <= NUX_tol_mach10)
        return;
    double L, G;
    if (au > av) {
        L = au;
        G = (av == 0.0 || hv <= hu) ? ru : au * rv / av;
    } else {
        L = av;
        G = (au == 0.0 || hu <= hv) ? rv : av * ru / au;
    }
    if (G > L || G < NUX_tol_mach10)
        return;
    // G becomes the length of the whole step, not of its larger component, so an oblique step ends
    // short of the side. At (0.8, 0.5) in the unit box the step (0.3, 0.4) has G = 0.4 * 0.2 / 0.3
    // = 0.267 and becomes (0.16, 0.213).
    const double s = G / std::sqrt(au * au + av * av);
    *du *= s;
    *dv *= s;
}

/* The distinct knot span of one direction around x (the domain's first
 * or last span at its ends); towards d, a knot just ahead starts the span. */
void cs_knot_span(const NUX_SURFACE *srf, int dir, double x, double d, double *a, double *b)
{
    const double ms = NUX_tol_machsqrt;
    const NUX_SNODE *p = srf->node0;
    const double *last = dir == 0 ? srf->noden->u : srf->noden->v;
    const double *prev = dir == 0 ? p->u : p->v;
    *a = *b = *prev;
    for (;;) {
        const NUX_SNODE *n = dir == 0 ? p->unext : p->vnext;
        if (!n)
            return;
        const double *k = dir == 0 ? n->u : n->v;
        p = n;
        // Knots are compared by address: neighbouring nodes that point to the same knot add no
        // span.
        if (k == prev)
            continue;
        *a = *prev;
        *b = *k;
        prev = k;
        if (k == last)
            return;
        // With distinct knots 0, 1, 2 and x = 1, d = 1 gives the span [1, 2] and d = -1 gives [0,
        // 1].
        if (*k >= x) {
            if (*k - x < ms && d > ms)
                continue; // the next distinct span begins at this knot
            return;
        }
    }
}

// S must be the sample at (u, v) when a step begins. The step methods return 1 to stop, 0 after a
// move and -1 to let the next method try.
struct CsIter {
    NUX_SURFACE *srf;
    const double *box;
    const double *Q;
    int nsteps;
    double u, v;
    as_clsp_srf_pt S;

    /* Ray search from the current point; 1 hit Q, 0 moved, -1 failed or
     * stalled. */
    int ray(double du, double dv)
    {
        double dir[2] = {du, dv};
        if (std::fabs(dir[0]) <= NUX_tol_mach10)
            dir[0] = 0.0;
        if (std::fabs(dir[1]) <= NUX_tol_mach10)
            dir[1] = 0.0;
        if (dir[0] == 0.0 && dir[1] == 0.0)
            return -1;
        double ext[2];
        int count;
        if (nsteps < 0) {
            double a, b;
            cs_knot_span(srf, 0, u, dir[0], &a, &b);
            ext[0] = b - a;
            cs_knot_span(srf, 1, v, dir[1], &a, &b);
            ext[1] = b - a;
            count = (srf->mu > srf->mv ? srf->mu : srf->mv) + 1;
        } else {
            ext[0] = box[2] - box[0];
            ext[1] = box[3] - box[1];
            count = nsteps + 1;
        }
        // The component that crosses its extent first sets the step. Extents 1 and 2, dir (0.6,
        // 0.8) and nsteps 4 give the ratios 1.667 and 2.5, so step = 1.667 / 5 = 0.333.
        double step = HUGE_VAL;
        for (int i = 0; i < 2; ++i)
            if (dir[i] != 0.0 && ext[i] / std::fabs(dir[i]) < step)
                step = ext[i] / std::fabs(dir[i]);
        step /= count;
        // The ray search can change its sample even when it fails, so it works on copies and a
        // failure leaves u, v and S as they were.
        double nu = u, nv = v;
        as_clsp_srf_pt T = S;
        const int r = as_clsp_pspace_ray(&nu, &nv, dir, Q, srf, box, step, &T);
        if (r < 0)
            return -1;
        const double mu = nu - u, mv = nv - v;
        u = nu;
        v = nv;
        S = T;
        if (r == 3)
            return 1;
        // Results 1 and 2 both count as a move; the next step decides on convergence. A tiny move
        // is kept but reported as -1, so that step() turns to another direction.
        return mu * mu + mv * mv < NUX_tol_mach ? -1 : 0;
    }

    // Newton step on (Q - P) . Su = 0 and (Q - P) . Sv = 0, accepted only downhill and into the
    // box. It can return -1 after it has moved, when the ray search that follows gains nothing;
    // the next method then starts from the new point.
    int newton()
    {
        const double ms = NUX_tol_machsqrt;
        double D[3] = {Q[0] - S.pt[0], Q[1] - S.pt[1], Q[2] - S.pt[2]};
        const double s = cs_dot3(D, S.nrm);
        // res is the part of Q - P in the tangent plane. It vanishes when Q lies on the surface
        // normal, which makes the distance stationary.
        double res[3] = {D[0] - s * S.nrm[0], D[1] - s * S.nrm[1], D[2] - s * S.nrm[2]};
        if (std::sqrt(cs_dot3(res, res)) <= ms)
            return 1;
        double P[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
        if (nux_eval2_2(u, v, srf, P, Su, Sv, Suu, Suv, Svv) < 0)
            return -1;
        for (int c = 0; c < 3; ++c)
            D[c] = Q[c] - P[c];
        // Half the second derivatives of the squared distance. The D terms bring in curvature and
        // can make the matrix indefinite, hence the descent test further down.
        const double a11 = cs_dot3(Su, Su) - cs_dot3(D, Suu);
        const double a12 = cs_dot3(Su, Sv) - cs_dot3(D, Suv);
        const double a22 = cs_dot3(Sv, Sv) - cs_dot3(D, Svv);
        const double b1 = cs_dot3(D, Su), b2 = cs_dot3(D, Sv);
        const double det = a11 * a22 - a12 * a12;
        if (std::fabs(det) < NUX_tol_mach)
            return -1;
        // Cramer's rule with the division put off, so the quotient's size can be judged first: zu
        // means |du| would exceed 1 / ms, and that component is dropped.
        const double nu = a22 * b1 - a12 * b2, nv = a11 * b2 - a12 * b1;
        const bool zu = std::fabs(det) < ms * std::fabs(nu), zv = std::fabs(det) < ms * std::fabs(nv);
        if (zu && zv)
            return -1;
        double du = zu ? 0.0 : nu / det, dv = zv ? 0.0 : nv / det;
        const double len = std::sqrt(du * du + dv * dv);
        if (len < ms)
            return 1;
        const double h[2] = {du / len, dv / len};
        // A stationary point may also be a maximum or a saddle, so the direction must be downhill
        // by the sample's gradient.
        if (cs_dot2(S.grad, h) > -ms)
            return -1;
        if (cs_exits(cs_position(u, v, box), h[0], h[1]))
            return -1;
        // One factor scales both components, so h remains the direction of the shortened step.
        cs_fit_step(u, v, box, &du, &dv);
        CsLine L{srf, Q, u, v, {h[0], h[1]}};
        L.S = &S;
        as_clsp_srf_pt N;
        if (as_clsp_eval_1(u + du, v + dv, Q, srf, &N) < 0)
            return -1;
        // Lower and not yet rising along h: the minimum is further on, so the search continues
        // from there on the same line.
        if (N.d2 < S.d2 && cs_dot2(N.grad, h) <= 0.0) {
            u += du;
            v += dv;
            S = N;
            return ray(h[0], h[1]);
        }
        // Line search between the point and the rejected Newton point.
        L.lo = 0.0;
        // h has length 1, so t measures distance in (u, v) and the upper end is the shortened
        // step's length.
        L.hi = std::sqrt(du * du + dv * dv);
        L.S2 = N;
        L.glo = L.g(S);
        L.ghi = L.g(N);
        int r;
        if (L.ghi > ms) {
            r = L.refine();
        } else {
            // Without a clearly rising slope at hi the cubic has no bracket. Halving goes on until
            // an ordinary update lets refine() take over, or the bracket is narrower than ms.
            r = 0;
            bool bad = false;
            for (;;) {
                if (L.hi - L.lo < ms) {
                    r = bad ? 1 : L.refine();
                    break;
                }
                const int q = L.update(0.5 * (L.lo + L.hi));
                if (q == -2 || q == 1 || q == 3) {
                    r = q;
                    break;
                }
                if (q == 0) {
                    r = L.refine();
                    break;
                }
                bad = true;
            }
        }
        if (r < 0)
            return -1;
        const double mu = L.lo * h[0], mv = L.lo * h[1];
        u += mu;
        v += mv;
        if (r == 3)
            return 1;
        return mu * mu + mv * mv < NUX_tol_mach ? -1 : 0;
    }

    // Goes against the gradient at unit length. It yields to axis() when that direction leaves the
    // box, as at a minimum on a side.
    int steepest()
    {
        const double gl = std::sqrt(cs_dot2(S.grad, S.grad));
        if (gl < NUX_tol_machsqrt)
            return 1;
        const double d[2] = {-S.grad[0] / gl, -S.grad[1] / gl};
        if (cs_exits(cs_position(u, v, box), d[0], d[1]))
            return -1;
        return ray(d[0], d[1]);
    }

    // Varies one parameter, so it can slide along a side where the negative gradient points out of
    // the box. Inside the box the larger slope decides: grad (-3, 2) gives d = (1, 0).
    int axis()
    {
        if (std::sqrt(cs_dot2(S.grad, S.grad)) <= NUX_tol_machsqrt)
            return 1;
        const int pos = cs_position(u, v, box);
        double d[2] = {0.0, 0.0};
        if (pos < 0)
            return -1;
        if (pos == 0) {
            const int k = std::fabs(S.grad[0]) >= std::fabs(S.grad[1]) ? 0 : 1;
            d[k] = S.grad[k] < 0.0 ? 1.0 : -1.0;
        } else if (!cs_boundary_dir(pos, S.grad, d)) {
            return -1;
        }
        return ray(d[0], d[1]);
    }

    // The order matters: Newton converges fastest near a solution, and the others take over where
    // it refuses. A -1 from all three ends the search, for example in a corner where both inward
    // moves climb.
    int step()
    {
        int r = newton();
        if (r >= 0)
            return r;
        r = steepest();
        if (r >= 0)
            return r;
        r = axis();
        if (r >= 0)
            return r;
        return 1; // no descent direction is left
    }
};

} // namespace nux_clspsrf_impl

extern "C" {

int as_clsp_eval_1(double u, double v, const double *Q, NUX_SURFACE *srf, as_clsp_srf_pt *s)
{
    if (!srf || !Q || !s)
        return -1;
    double P[3], Su[3], Sv[3], N[3];
    const int rc = nux_eval2_1normal(u, v, srf, 1, P, Su, Sv, N);
    // Returns before the first write to s, so a failed evaluation keeps the caller's previous
    // sample.
    if (rc < 0)
        return rc;
    double D[3];
    for (int c = 0; c < 3; ++c) {
        s->pt[c] = P[c];
        s->su[c] = Su[c];
        s->sv[c] = Sv[c];
        s->nrm[c] = N[c];
        D[c] = P[c] - Q[c];
    }
    // D is P - Q here, the reverse of D in newton(), so grad points uphill. D = (1, 0, 0) and Su =
    // (2, 0, 0) give grad[0] = 4.
    s->grad[0] = 2.0 * nux_clspsrf_impl::cs_dot3(D, Su);
    s->grad[1] = 2.0 * nux_clspsrf_impl::cs_dot3(D, Sv);
    s->d2 = nux_clspsrf_impl::cs_dot3(D, D);
    return rc;
}

int as_clsp_pspace_ray(double *u, double *v, double *dir, const double *Q, NUX_SURFACE *srf,
                       const double *box, double step, as_clsp_srf_pt *sample)
{
    using namespace nux_clspsrf_impl;
    if (!u || !v || !dir || !Q || !srf || !box || !sample)
        return -1;
    const double ms = NUX_tol_machsqrt;
    // The else clears at most one component, so two small ones are not both lost.
    if (std::fabs(dir[0]) < ms)
        dir[0] = 0.0;
    else if (std::fabs(dir[1]) < ms)
        dir[1] = 0.0;
    CsLine L{srf, Q, *u, *v, {dir[0], dir[1]}};
    L.S = sample;
    int r = cs_bracket(L, box, step);
    if (r < 0)
        return -1;
    if (r == 0)
        r = L.refine();
    // On failure too the sample holds the last accepted point, at lo.
    *u = L.u0 + L.lo * L.dir[0];
    *v = L.v0 + L.lo * L.dir[1];
    return r;
}

int as_clsp_bisp_it(NUX_SURFACE *srf, const double *box, const double *Q, double *u, double *v,
                    int nsteps, double *dist)
{
    using namespace nux_clspsrf_impl;
    if (!srf || !box || !Q || !u || !v || !dist || srf->dim != 3)
        return -1;
    CsIter it{srf, box, Q, nsteps, *u, *v, {}};
    if (as_clsp_eval_1(it.u, it.v, Q, srf, &it.S) < 0)
        return -1;
    // step() returns 0 or 1. u and v are stored after each step, so the caller has the last
    // iterate even if 40 steps do not suffice.
    for (int k = 0; k < 40; ++k) {
        const int r = it.step();
        *u = it.u;
        *v = it.v;
        if (r == 1) {
            *dist = std::sqrt(it.S.d2);
            return 1;
        }
    }
    return 0;
}

int as_clsp_bisp(NUX_SURFACE *srf, const double *box, const double *Q, int nu, int nv, double *u,
                 double *v, double *dist)
{
    if (!srf || !box || !Q || !u || !v || !dist || srf->dim != 3 || nu < 0 || nv < 0)
        return -1;
    // nu and nv count interior samples: nu = 3 over [0, 1] gives hu = 0.25 and five samples.
    const double hu = (box[2] - box[0]) / (nu + 1), hv = (box[3] - box[1]) / (nv + 1);
    double best = HUGE_VAL, bu = box[0], bv = box[1];
    for (int i = 0; i <= nu + 1; ++i) {
        // a + i h, the last sample on the side itself.
        const double uu = i == nu + 1 ? box[2] : box[0] + i * hu;
        for (int j = 0; j <= nv + 1; ++j) {
            const double vv = j == nv + 1 ? box[3] : box[1] + j * hv;
            double P[3];
            if (nux_eval2_0(uu, vv, srf, P) < 0)
                return -1;
            const double d2 = (P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
                              (P[2] - Q[2]) * (P[2] - Q[2]);
            // The strict comparison keeps the first of equally near samples.
            if (d2 < best) {
                best = d2;
                bu = uu;
                bv = vv;
                if (d2 < NUX_tol_mach) {
                    *u = bu;
                    *v = bv;
                    *dist = std::sqrt(d2);
                    return 1;
                }
            }
        }
    }
    *u = bu;
    *v = bv;
    *dist = std::sqrt(best);
    if (*dist < NUX_tol_machsqrt)
        return 1;
    // ray() divides the box by ns + 1, so nu = nv = 5 makes the first step along an axis a fifth
    // of the box. nu = nv = 0 gives ns = -1, which selects steps sized from the knot spans.
    const int ns = (nu > nv ? nu : nv) - 1;
    double d = *dist;
    const int r = as_clsp_bisp_it(srf, box, Q, u, v, ns, &d);
    if (r == 1)
        *dist = d;
    return r;
}

} // extern "C"
