// Nearest points with start guesses: cubic Bezier segments, curves and
// trimming edges (guessed Newton search with a global fall-back) and
// surfaces (seam and singular-edge handling over the closest-point
// queries).
#include "NurbsKernel/C/nearest/nux_rma.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Scratch doubles: on the stack up to N, else from the memory hooks.
template <int N> struct RmaScratch {
    double local[N];
    double *p;
    int n;
    // p points at local while count fits in N, in which case the destructor releases nothing; n is
    // kept because the hook takes the size again on release. Copying is deleted because a copied p
    // would point into another object's local array or be released twice.
    explicit RmaScratch(int count) : p(local), n(count)
    {
        if (count > N)
            p = nux_al_dbl(count);
    }
    ~RmaScratch()
    {
        if (p != local)
            nux_dal_dbl(&p, n);
    }
    RmaScratch(const RmaScratch &) = delete;
    RmaScratch &operator=(const RmaScratch &) = delete;
};

// ---- Cubic Bezier ----

struct RmaBez3 {
    int n;
    const double *B[4];
    const double *P;
    // C and D are buffers of n doubles owned by the caller. Each eval overwrites them, so dd()
    // refers to the last t evaluated.
    double *C; // point
    double *D; // derivative
    // Off when the caller passes a negative dtol; the flag is needed because dtol2 loses the sign.
    bool dtest;
    double dtol2;

    // f = |C - P|^2 at t, with C and D filled; h the half-derivative
    // (C - P) . D.
    double eval(double t, double *h)
    {
        rma_ev_bez3(n, B[0], B[1], B[2], B[3], t, C, D);
        double f = 0.0, g = 0.0;
        for (int i = 0; i < n; ++i) {
            const double r = C[i] - P[i];
            f += r * r;
            // The derivative of f is 2 (C - P) . D. The searches use its sign, its zero and its
            // ratio to D . D, so the factor 2 is left out. A positive value means the distance
            // grows with t.
            g += r * D[i];
        }
        if (h)
            *h = g;
        return f;
    }
    double dd() const
    {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += D[i] * D[i];
        return s;
    }
    bool close(double f) const { return dtest && f <= dtol2; }
};

// A zero b counts as positive, so a minimal step built from tol1 remains a real step even when d
// is 0.
double rma_sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Brent's method with derivatives on [lo, hi] from x (value fx, half-
// derivative dx already known).
int rma_bez3_brent(RmaBez3 &z, double lo, double hi, double x, double fx, double dx, double ptol,
                   int maxit, double *out)
{
    // The interval [a, b] encloses the minimum and shrinks around x, the best point so far; w and
    // v are the runners-up that feed the secants. The result is 0 when converged, 1 when within
    // dtol and 2 when maxit runs out, in which case *out still gets the best x.
    double a = lo, b = hi;
    double w = x, v = x, fw = fx, fv = fx, dw = dx, dv = dx;
    double d = 0.0, e = 0.0;
    const double pt = ptol > 0.0 ? ptol : 0.0;
    for (int it = 0; it < maxit; ++it) {
        const double xm = 0.5 * (a + b);
        // tol1 is the smallest step worth taking. The fixed part keeps it from vanishing when x is
        // 0 or no positive ptol is given.
        const double tol1 = NUX_tol_knot + std::fabs(x) * pt, tol2 = 2.0 * tol1;
        // Both ends must lie close to x. With x in the middle this asks for b - a <= 2 * tol2;
        // with x at an end, |x - xm| is half the interval and b - a <= tol2 is needed.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            *out = x;
            return 0;
        }
        bool bisect = true;
        if (std::fabs(e) > tol1) {
            double d1 = 2.0 * (b - a), d2 = d1;
            // Secant steps to the zero of the half-derivative, one through w and one through v.
            // Equal derivatives would divide by zero, so d1 and d2 start at twice the interval,
            // which fails the range test below. Example: x = 1, dx = 2, w = 0, dw = -2 give d1 =
            // -1 * 2 / 4 = -0.5, so the trial point is 0.5.
            if (dw != dx)
                d1 = (w - x) * dx / (dx - dw);
            if (dv != dx)
                d2 = (v - x) * dx / (dx - dv);
            const double u1 = x + d1, u2 = x + d2;
            // A secant step is accepted if it lands strictly inside (a, b) and does not go uphill,
            // that is, not along the sign of dx.
            const bool ok1 = (a - u1) * (u1 - b) > 0.0 && dx * d1 <= 0.0;
            const bool ok2 = (a - u2) * (u2 - b) > 0.0 && dx * d2 <= 0.0;
            const double olde = e;
            e = d;
            if (ok1 || ok2) {
                if (ok1 && ok2)
                    d = std::fabs(d1) < std::fabs(d2) ? d1 : d2;
                else
                    d = ok1 ? d1 : d2;
                // The step must be at most half the one before last, otherwise the interval is
                // bisected. This keeps secant steps that hardly shrink from using up the
                // iterations.
                if (std::fabs(d) <= std::fabs(0.5 * olde)) {
                    const double u = x + d;
                    // A trial point this close to an end would hardly shrink the interval, so the
                    // step becomes tol1 from x towards the middle.
                    if (u - a < tol2 || b - u < tol2)
                        d = rma_sign_of(tol1, xm - x);
                    bisect = false;
                }
            }
        }
        if (bisect) {
            // The minimum lies against the sign of dx, so the side of x that runs downhill is
            // halved and not the whole interval.
            e = dx >= 0.0 ? a - x : b - x;
            d = 0.5 * e;
        }
        double u, fu, du;
        if (std::fabs(d) >= tol1) {
            u = x + d;
            fu = z.eval(u, &du);
            if (z.close(fu)) {
                *out = u;
                return 1;
            }
        } else {
            u = x + rma_sign_of(tol1, d);
            fu = z.eval(u, &du);
            if (z.close(fu)) {
                *out = u;
                return 1;
            }
            // Even the smallest step downhill raises the distance, so x is the minimum to within
            // tol1.
            if (fu > fx) {
                *out = x;
                return 0;
            }
        }
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            // The shift has to run in this order, v from w, w from x, x from u, or a value would
            // be lost before it is passed on.
            v = w, fv = fw, dv = dw;
            w = x, fw = fx, dw = dx;
            x = u, fx = fu, dx = du;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || std::fabs(w - x) < NUX_tol_mach) {
                v = w, fv = fw, dv = dw;
                w = u, fw = fu, dw = du;
            } else if (fu < fv || std::fabs(v - x) < NUX_tol_mach ||
                       std::fabs(v - w) < NUX_tol_mach) {
                v = u, fv = fu, dv = du;
            }
        }
    }
    *out = x;
    return 2;
}

// ---- Curves ----

enum { RMA_SPAN_STACK = 64, RMA_DIM_MAX = 16 };

// Measures the curve against P for the local search. C and D belong to the caller and hold the
// last evaluation: ddot() goes with the latest eval1, because eval0 refreshes C but not D.
struct RmaCrv {
    void *obj;
    int dim;
    const double *P;
    double *C;
    double *D;

    // Squared distance at t with the derivative (one-sided by side), or a
    // negative value when the evaluation fails.
    double eval1(double t, bool from_left, double *g)
    {
        const int r = from_left ? nux_evalb1_1(t, obj, C, D) : nux_eval1_1(t, obj, C, D);
        if (r < 0)
            return -1.0;
        double f = 0.0, h = 0.0;
        for (int i = 0; i < dim; ++i) {
            const double q = P[i] - C[i];
            f += q * q;
            // The sign is the reverse of the one in RmaBez3, since q is P - C: a positive h means
            // that a larger t brings the curve closer to P.
            h += q * D[i];
        }
        *g = h;
        return f;
    }
    double eval0(double t)
    {
        if (nux_eval1_0(t, obj, C) < 0)
            return -1.0;
        double f = 0.0;
        for (int i = 0; i < dim; ++i)
            f += (P[i] - C[i]) * (P[i] - C[i]);
        return f;
    }
    double ddot() const
    {
        double s = 0.0;
        for (int i = 0; i < dim; ++i)
            s += D[i] * D[i];
        return s;
    }
};

// Golden-section / parabolic Brent on the squared distance over [a, b]
// from x. 0 converged, -4 out of iterations or a failed evaluation.
int rma_crv_brent(RmaCrv &z, double a, double b, double x, double fx, int maxit, double *out)
{
    // The golden-section fraction (3 - sqrt(5)) / 2, applied to the larger side of x.
    const double cgold = 0.381966;
    const double sq = NUX_tol_machsqrt;
    // Fixed for the whole search, so the tolerance does not vanish when x is near 0 or while [a,
    // b] shrinks.
    const double base = sq * (std::fabs(b - a) + std::fabs(x));
    double w = x, v = x, fw = fx, fv = fx;
    double d = 0.0, e = 0.0;
    for (int it = 0; it < maxit; ++it) {
        const double xm = 0.5 * (a + b);
        const double tol1 = sq * std::fabs(x) + base, tol2 = 2.0 * tol1;
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            *out = x;
            return 0;
        }
        if (std::fabs(e) > tol1) {
            // Parabola through the points at x, w and v; its extremum is x + p / q. Making q
            // positive lets the range tests below do without a division. Example with f = t^2, x =
            // 1, w = 2, v = -2: r = 3, q = -9, p = -24, then q = -24 and |q| = 24, so d = -1 and u
            // = 0, the true minimum.
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0)
                p = -p;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            // Golden section replaces the parabola when its step is not under half the one before
            // last or would leave (a, b). q = 0 also ends up here, because |p| >= 0 holds, so the
            // division below is not reached with a zero.
            if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
                e = x >= xm ? a - x : b - x;
                d = cgold * e;
            } else {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2)
                    d = rma_sign_of(tol1, xm - x);
            }
        } else {
            e = x >= xm ? a - x : b - x;
            d = cgold * e;
        }
        const double u = std::fabs(d) >= tol1 ? x + d : x + rma_sign_of(tol1, d);
        const double fu = z.eval0(u);
        // A squared distance cannot be negative, so this is the failure mark of eval0. The best x
        // so far still goes to *out.
        if (fu < 0.0)
            break;
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w, fv = fw;
            w = x, fw = fx;
            x = u, fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw;
                w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    *out = x;
    return -4;
}

// Span boundaries s0 < ... < sK with a current span [lo, hi], read from
// the whole span vector (repeated boundaries already dropped).
struct RmaSpanArray {
    // Not owned. It holds K + 1 strictly increasing values, so K is the number of spans and i runs
    // from 0 to K - 1.
    const double *s;
    int K;
    int i = 0;
    double first() const { return s[0]; }
    double last() const { return s[K]; }
    double lo() const { return s[i]; }
    double hi() const { return s[i + 1]; }
    bool at_first() const { return i == 0; }
    bool at_last() const { return i == K - 1; }
    // The far ends of the neighbouring spans, held to the domain; the search limits its steps with
    // them. Example: s = 0, 1, 2, 3 with i = 1 gives below() = 0 and above() = 3.
    double below() const { return i > 0 ? s[i - 1] : s[0]; }
    double above() const { return i + 2 <= K ? s[i + 2] : s[K]; }
    void down() { --i; }
    void up() { ++i; }
};

// The same boundaries walked along a spline's knot chain, starting from
// the evaluation cursor: the previous answer of a stroke leaves it in the
// guess's span, so a long curve costs no more per query than a short one.
struct RmaSpanChain {
    // The ends of the domain. after() and before() walk the chain without a null test, so up()
    // needs at_last() to be false and down() needs at_first() to be false.
    double s0, sK;
    const NUX_CNODE *L, *U; // nodes holding lo and hi

    // The first node after p with a larger knot; the caller knows one exists.
    static const NUX_CNODE *after(const NUX_CNODE *p)
    {
        // A repeated knot occupies several nodes with the same value. Comparing values instead of
        // taking the next node skips the spans of zero length.
        const double v = *p->t;
        while (*p->t <= v)
            p = p->next;
        return p;
    }
    static const NUX_CNODE *before(const NUX_CNODE *p)
    {
        const double v = *p->t;
        while (*p->t >= v)
            p = p->prev;
        return p;
    }
    double first() const { return s0; }
    double last() const { return sK; }
    double lo() const { return *L->t; }
    double hi() const { return *U->t; }
    bool at_first() const { return *L->t <= s0; }
    bool at_last() const { return *U->t >= sK; }
    double below() const { return at_first() ? s0 : *before(L)->t; }
    double above() const { return at_last() ? sK : *after(U)->t; }
    void down()
    {
        // The old lower node has to become the upper one before L moves, so that L and U stay
        // neighbouring boundaries.
        U = L;
        L = before(L);
    }
    void up()
    {
        L = U;
        U = after(U);
    }
};

// Moves the current span to the one holding x (the last one for its end).
template <class Spans> void rma_span_seek(Spans &sp, double x)
{
    // Spans are half-open: an x on a boundary belongs to the span that starts there, except at the
    // end of the domain. The at_first and at_last tests also stop the walk when x lies outside.
    while (!sp.at_first() && x < sp.lo())
        sp.down();
    while (!sp.at_last() && x >= sp.hi())
        sp.up();
}

// The guessed local search over the given spans: 0 found, 1 no bracket
// (the caller falls back to the global search), negative failure. *t is
// the last iterate.
template <class Spans> int rma_crv_local_on(RmaCrv &z, Spans &sp, int maxit, double *t)
{
    double x = *t;
    // Written as a negated comparison so that a NaN guess is replaced as well, by the start of the
    // domain.
    if (!(x >= sp.first()))
        x = sp.first();
    if (!(x <= sp.last()))
        x = sp.last();
    rma_span_seek(sp, x);

    // First phase: a and b become the last two iterates. Steps go on until the distance rises or
    // the step changes direction, which is taken as the sign that a local minimum lies between
    // them.
    double a = x, b = x, fa = 0.0, fb = 0.0, fprev = 0.0;
    int sign0 = 0;
    bool bracketed = false;
    for (int it = 0; it < maxit; ++it) {
        const double lo = sp.lo(), hi = sp.hi();
        const double mid = 0.5 * (lo + hi);
        const double h = NUX_tol_machsqrt * (hi - lo);
        double g;
        // Past the middle of the span the derivative is taken from the left. At x = hi it then
        // belongs to this span and not to the next one, where it may jump.
        const double f = z.eval1(x, x > mid, &g);
        if (f < 0.0) {
            *t = x;
            return -1;
        }
        const double dd = z.ddot();
        // With a zero derivative there is no tangent to step along, and the division below would
        // fail.
        if (dd == 0.0) {
            *t = x;
            return -2;
        }
        // Newton step without the second-derivative term: the foot of P on the tangent line.
        // Example: C(t) = (2t, 0), P = (3, 1), t = 0 gives g = 6, dd = 4 and step = 1.5, which is
        // exact for a line.
        const double step = g / dd;
        // Converged when the step is tiny against the span, or when x sits on an end of the domain
        // and the step points outwards, so the end itself is the local answer.
        if (std::fabs(step) <= h || (x == sp.first() && step < 0.0) ||
            (x == sp.last() && step > 0.0)) {
            *t = x;
            return 0;
        }
        const int sg = step > 0.0 ? 1 : -1;
        if (it == 0) {
            a = x, fa = f, sign0 = sg;
        } else if (it == 1) {
            b = x, fb = f;
            bracketed = fb > fa || sg != sign0;
        } else {
            bracketed = f > fprev || sg != sign0;
            a = b, fa = fb;
            b = x, fb = f;
        }
        fprev = f;
        if (bracketed)
            break;
        double xn = x + step;
        if (xn < lo) {
            // A step goes no further than the far end of the neighbouring span, as the tangent
            // here says little about the curve beyond it. Example: boundaries 0, 1, 2, 3, x = 2.5
            // and step -2 give 0.5, which is raised to 1, and the span becomes [1, 2].
            const double below = sp.below();
            if (xn < below)
                xn = below;
            if (!sp.at_first())
                sp.down();
        } else if (xn > hi) {
            const double above = sp.above();
            if (xn > above)
                xn = above;
            if (!sp.at_last())
                sp.up();
        }
        // A clamped step may leave x on a boundary of the new span's far side.
        rma_span_seek(sp, xn);
        x = xn;
    }
    if (!bracketed) {
        *t = x;
        return 1;
    }
    // Bracket phase: a point below both ends.
    if (a > b) {
        double tt = a;
        a = b, b = tt;
        tt = fa;
        fa = fb, fb = tt;
    }
    // Brent needs a start lower than both ends. Halving looks for one on the downhill side: g < 0
    // means the distance grows at xm, so xm becomes the upper end. If maxit halvings find none,
    // the result is -3.
    double xm = 0.5 * (a + b), fm = -1.0;
    bool found = false;
    for (int it = 0; it < maxit; ++it) {
        double g;
        fm = z.eval1(xm, false, &g);
        if (fm < 0.0) {
            *t = xm;
            return -1;
        }
        if (fm < fa && fm < fb) {
            found = true;
            break;
        }
        if (g < 0.0) {
            b = xm, fb = fm;
            xm = 0.5 * (a + xm);
        } else {
            a = xm, fa = fm;
            xm = 0.5 * (xm + b);
        }
    }
    if (!found) {
        *t = xm;
        return -3;
    }
    return rma_crv_brent(z, a, b, xm, fm, maxit, t);
}

// Picks the span walker for obj and runs the search on it. Dimensions outside 2 to RMA_DIM_MAX,
// the size of the stack buffers, give -1, and so does an object without a span of positive length;
// rma_clspt_crv answers any non-zero result with the global search.
int rma_crv_local(void *obj, const double *P, int maxit, double *t)
{
    const int dim = nux_dim(obj);
    if (dim < 2 || dim > RMA_DIM_MAX)
        return -1;
    double C[RMA_DIM_MAX], D[RMA_DIM_MAX];
    RmaCrv z{obj, dim, P, C, D};
    if (nux_id_object(obj) == NUX_SPLINE_ID) {
        const NUX_SPLINE *bs = static_cast<const NUX_SPLINE *>(obj);
        if (bs->n < 1 || !bs->node0 || !bs->noden)
            return -1;
        RmaSpanChain sp{*bs->node0->t, *bs->noden->t, bs->node0, nullptr};
        if (!(sp.s0 < sp.sK))
            return -1;
        // The cursor is used if it lies in [s0, sK). At sK itself after() would find no larger
        // knot to stop on, so the walk then starts from the first node.
        const NUX_CNODE *c = bs->node;
        if (c && c->t && *c->t >= sp.s0 && *c->t < sp.sK)
            sp.L = c;
        sp.U = RmaSpanChain::after(sp.L);
        return rma_crv_local_on(z, sp, maxit, t);
    }
    const int ns = nux_span_count(obj);
    if (ns < 1)
        return -1;
    // ns spans have ns + 1 boundaries, which stay on the stack for up to 64 spans.
    RmaScratch<RMA_SPAN_STACK + 1> sv(ns + 1);
    if (nux_span_vector(obj, sv.p) < 0)
        return -1;
    // Distinct span boundaries only.
    double *s = sv.p;
    int K = 0;
    // Compacts in place: the write position never passes the read position, so no value is lost.
    // Example: 0, 0, 1, 1, 2 becomes 0, 1, 2 with K = 2.
    for (int i = 1; i <= ns; ++i)
        if (s[i] > s[K])
            s[++K] = s[i];
    if (K < 1)
        return -1;
    RmaSpanArray sp{s, K};
    return rma_crv_local_on(z, sp, maxit, t);
}

// Kinds other than splines and curves count as open, which is why rma_clspt_crv asks about the
// underlying edge when it is given a trimming edge.
bool rma_obj_closed(void *obj)
{
    const int id = nux_id_object(obj);
    if (id == NUX_SPLINE_ID)
        return nux_get_form_bs(static_cast<NUX_SPLINE *>(obj)) > 0;
    if (id == NUX_CURVE_ID)
        return nux_get_form_crv(static_cast<NUX_CURVE *>(obj)) > 0;
    return false;
}

// Global search on a spline or a curve: 1 found.
bool rma_crv_global(void *c, const double *P, double *t, int *err)
{
    *err = 0;
    const int id = nux_id_object(c);
    if (id == NUX_SPLINE_ID)
        return nux_cls_pt_bs(static_cast<NUX_SPLINE *>(c), P, t, err) == 1;
    if (id == NUX_CURVE_ID)
        return nux_cls_pt_crv(static_cast<NUX_CURVE *>(c), P, t, err) == 1;
    return false;
}

// ---- Surfaces ----

// The local search never leaves the domain box, so it cannot wrap across
// a seam whatever nowrap says.
int rma_srf_local(rma_clspt_srf_ctx *ctx, const double *P, double *uv, int /*nowrap*/)
{
    double Q[3];
    // The query works on copies, and they are written back whatever it returns. uv may therefore
    // no longer hold the guess after a failure, so rma_clspt_srf_guts saves the guess first.
    double u = uv[0], v = uv[1];
    const int r = nux_cls_pt_srf_uv(ctx->srf, P, &u, &v, Q, -1.0);
    uv[0] = u;
    uv[1] = v;
    return r;
}

// Turns the query's status into the callback's convention, non-zero for found; err is dropped.
int rma_srf_global(rma_clspt_srf_ctx *ctx, const double *P, double *uv)
{
    int err = 0;
    return nux_cls_pt_srf(ctx->srf, P, uv, &err) == 1;
}

} // namespace

extern "C" {

// Point and derivative of the cubic at t. Either output may be null and is then skipped; n < 1
// writes nothing. The three fixed parameters are shortcuts that agree with the general branch.
void rma_ev_bez3(int n, const double *B0, const double *B1, const double *B2, const double *B3,
                 double t, double *P, double *D)
{
    if (n < 1)
        return;
    if (t == 0.0) {
        for (int i = 0; i < n; ++i) {
            if (P)
                P[i] = B0[i];
            if (D)
                D[i] = 3.0 * (B1[i] - B0[i]);
        }
        return;
    }
    if (t == 1.0) {
        for (int i = 0; i < n; ++i) {
            if (P)
                P[i] = B3[i];
            if (D)
                D[i] = 3.0 * (B3[i] - B2[i]);
        }
        return;
    }
    // The general branch with t = 0.5 put in: weights 1, 3, 3, 1 over 8 for the point, and 3 * (e
    // - d) reduces to 0.75 * (B3 + B2 - B1 - B0).
    if (t == 0.5) {
        for (int i = 0; i < n; ++i) {
            if (P)
                P[i] = (B0[i] + 3.0 * B1[i] + 3.0 * B2[i] + B3[i]) / 8.0;
            if (D)
                D[i] = 0.75 * (B3[i] + B2[i] - B1[i] - B0[i]);
        }
        return;
    }
    const double s = 1.0 - t;
    // De Casteljau: repeated interpolation, where the last two points d and e also give the
    // derivative. Example in one dimension with 0, 0, 1, 1 and t = 0.25: a = 0, b = 0.25, c = 1, d
    // = 0.0625, e = 0.4375, so the point is 0.15625 and the derivative 1.125.
    for (int i = 0; i < n; ++i) {
        const double a = s * B0[i] + t * B1[i];
        const double b = s * B1[i] + t * B2[i];
        const double c = s * B2[i] + t * B3[i];
        const double d = s * a + t * b;
        const double e = s * b + t * c;
        if (P)
            P[i] = s * d + t * e;
        if (D)
            D[i] = 3.0 * (e - d);
    }
}

// Steps between t0 and t1 until a point lower than both ends turns up, then hands over to Brent.
// It needs 0 <= t0 <= t1 <= 1 and a guess inside that range; anything else, a NaN guess included,
// gives -1 and leaves *t alone. 0 means converged, 1 within dtol or out of steps, 2 Brent out of
// steps, -2 a vanished derivative. A negative dtol switches the distance test off.
int rma_clspt_bez3_it(int n, const double *B0, const double *B1, const double *B2,
                      const double *B3, double t0, double t1, const double *P, double dtol,
                      double ptol, int maxit, double *t)
{
    if (!t || !P || !B0 || !B1 || !B2 || !B3 || n < 1 || t0 < 0.0 || t1 > 1.0 || t1 < t0 ||
        !(*t >= t0 && *t <= t1))
        return -1;
    if (maxit < 5)
        maxit = 5;
    // One block for both buffers, the point in the first n doubles and the derivative in the next
    // n.
    RmaScratch<2 * RMA_DIM_MAX> sc(2 * n);
    RmaBez3 z{n, {B0, B1, B2, B3}, P, sc.p, sc.p + n, dtol >= 0.0, dtol * dtol};
    const double guess = *t;

    double h0;
    const double f0 = z.eval(t0, &h0);
    if (z.close(f0)) {
        *t = t0;
        return 1;
    }
    // g = -h: the distance grows into the interval from t0.
    if (guess == t0 && -h0 < 0.0) {
        *t = t0;
        return 0;
    }
    double h1;
    const double f1 = z.eval(t1, &h1);
    if (z.close(f1)) {
        *t = t1;
        return 1;
    }
    // The mirror of the test at t0: the distance still falls on arriving at t1, so a guess on that
    // end is already a local minimum of the interval.
    if (guess == t1 && -h1 > 0.0) {
        *t = t1;
        return 0;
    }
    double A, fA, B, fB;
    // B is the end with the smaller distance and A the other one. Either may be the upper end,
    // hence the A < B tests wherever an ordered interval is needed.
    if (f1 <= f0)
        B = t1, fB = f1, A = t0, fA = f0;
    else
        B = t0, fB = f0, A = t1, fA = f1;
    double x = guess;
    for (int it = 0; it < maxit; ++it) {
        if (std::fabs(B - A) <= ptol) {
            *t = x;
            return 0;
        }
        double h;
        double f = z.eval(x, &h);
        if (z.close(f)) {
            *t = x;
            return 1;
        }
        // Because fB <= fA, an x below fB is below both ends. That encloses a minimum, which is
        // all Brent needs to start.
        if (f < fB)
            return rma_bez3_brent(z, A < B ? A : B, A < B ? B : A, x, f, h, ptol, maxit, t);
        const double dd = z.dd();
        // No tangent to step along. The middle of the bracket gets one try, and the search gives
        // up if that is no better than B.
        if (dd == 0.0) {
            x = 0.5 * (A + B);
            f = z.eval(x, &h);
            if (z.close(f)) {
                *t = x;
                return 1;
            }
            if (f < fB)
                return rma_bez3_brent(z, A < B ? A : B, A < B ? B : A, x, f, h, ptol, maxit, t);
            *t = x;
            return -2;
        }
        const double step = -h / dd;
        if (std::fabs(step) > ptol) {
            // The distance falls in the step's direction: the end behind x
            // gives way to x, so the bracket keeps the side ahead. A step
            // reaching the far end goes halfway there instead, or the search
            // would stop on an end it is still descending towards.
            const bool a_upper = A > B;
            if ((step > 0.0) != a_upper)
                A = x, fA = f;
            else
                B = x, fB = f;
            // Example: A = 0, B = 1, x = 0.5 and step = 0.7. A moves up to 0.5, and as 1.2 lies
            // beyond 1 the next x is 0.75, halfway to B.
            const double lo = A < B ? A : B, hi = A < B ? B : A;
            double xn = x + step;
            if (xn >= hi)
                xn = 0.5 * (x + hi);
            else if (xn <= lo)
                xn = 0.5 * (lo + x);
            x = xn;
            // Restores fB <= fA, on which the test of f against fB relies.
            if (fA < fB) {
                double s = A;
                A = B, B = s;
                s = fA;
                fA = fB, fB = s;
            }
        } else {
            // x is nearly stationary yet no lower than B, so the search turns to B. If the tiny
            // step reaches B, that is the answer; otherwise x moves halfway there.
            A = x, fA = f;
            const double xs = x + step;
            if ((x < B && B <= xs) || (xs <= B && B < x)) {
                *t = B;
                return 0;
            }
            x = 0.5 * (x + B);
        }
    }
    *t = x;
    return 1;
}

// Chooses the inner control points from the end points and end tangents alone. Coinciding end
// points have no chord to measure by, so the handles collapse onto the ends and the result is 1,
// which rma_cr_bez3_fit treats as a failure.
int rma_cr_bez3_from_end_cond(int n, const double *P0, const double *T0, const double *P3,
                              const double *T3, double *B1, double *B2)
{
    if (n < 1)
        return -1;
    double L2 = 0.0, c0 = 0.0, c3 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double c = P3[i] - P0[i];
        L2 += c * c;
        c0 += T0[i] * c;
        c3 += T3[i] * c;
    }
    if (L2 == 0.0) {
        for (int i = 0; i < n; ++i) {
            B1[i] = P0[i];
            B2[i] = P3[i];
        }
        return 1;
    }
    const double L = std::sqrt(L2);
    // Handle length from the chord L and the tangent's component tc along it; for a unit tangent,
    // r is the cosine of the angle between them. Example with L = 3: a tangent along the chord
    // gives 1, a third of it, and a perpendicular one gives 2. Tangents pointing backwards keep
    // the perpendicular length.
    auto len = [L](double tc) {
        if (tc < 0.0)
            return 2.0 * L / 3.0;
        const double r = tc / L;
        return L / 3.0 * (2.0 - r * r);
    };
    const double a0 = len(c0), a3 = len(c3);
    for (int i = 0; i < n; ++i) {
        B1[i] = P0[i] + a0 * T0[i];
        B2[i] = P3[i] - a3 * T3[i];
    }
    return 0;
}

// Takes the handles from the end conditions and scales both by one factor so that the curve passes
// close to M. A common factor keeps the tangent directions at the ends.
int rma_cr_bez3_fit(int n, const double *P0, const double *T0, const double *P3, const double *T3,
                    const double *M, double *B1, double *B2)
{
    if (n < 1)
        return -2;
    if (rma_cr_bez3_from_end_cond(n, P0, T0, P3, T3, B1, B2) != 0)
        return -1;
    double t = 0.5;
    if (rma_clspt_bez3_it(n, P0, B1, B2, P3, 0.0, 1.0, M, -1.0, NUX_tol_machsqrt, 8, &t) == -2)
        return -1;
    // Near the ends the handles have little influence on the curve, so a factor derived there
    // would be unreliable.
    if (t < 0.1)
        t = 0.1;
    if (t > 0.9)
        t = 0.9;
    const double q = 1.0 - t;
    // With B1 and B2 written as end point plus handle, the curve at t is a fixed part, P0 * c0 +
    // P3 * c3, plus a part f that is linear in the handles. k = f . r / f . f is the least-squares
    // factor that brings f closest to the remainder r.
    const double c0 = q * q * (q + 3.0 * t), c3 = t * t * (t + 3.0 * q);
    double fr = 0.0, ff = 0.0;
    for (int i = 0; i < n; ++i) {
        const double f = 3.0 * t * q * (q * (B1[i] - P0[i]) + t * (B2[i] - P3[i]));
        const double r = M[i] - (P0[i] * c0 + P3[i] * c3);
        fr += f * r;
        ff += f * f;
    }
    if (ff == 0.0)
        return 0;
    const double k = fr / ff;
    // A factor outside this range leaves the handles as they were, and one that is practically 1
    // is not worth applying.
    if (k >= 0.25 && k <= 1.5 && std::fabs(1.0 - k) > NUX_tol_machsqrt) {
        for (int i = 0; i < n; ++i) {
            B1[i] = P0[i] + k * (B1[i] - P0[i]);
            B2[i] = P3[i] + k * (B2[i] - P3[i]);
        }
    }
    return 0;
}

// A non-zero maxit takes *t as a guess for the local search, with at least 5 iterations; 0 goes
// straight to the global search. The result is 0 for a local answer and otherwise the err value of
// the global search, while negative values mean failure with *t untouched.
int rma_clspt_crv(void *obj, const double *P, int maxit, double *t)
{
    if (!obj || !P || !t)
        return -1;
    const int id = nux_id_object(obj);
    bool closed = false, rev = false;
    void *global = nullptr;
    if (id == NUX_SPLINE_ID || id == NUX_CURVE_ID) {
        closed = rma_obj_closed(obj);
        global = obj;
    } else if (id == NUX_TEDGE_ID) {
        // The global search handles splines and curves, so a trimming edge is searched through its
        // underlying edge. The local search still runs on the trimming edge itself.
        global = nux_edge_of_te(obj);
        if (!global)
            return -1;
        closed = rma_obj_closed(global);
        rev = nux__te_revedge(obj) != 0;
    }
    const bool guessed = maxit != 0;
    const double guess = guessed ? *t : 0.0;
    int result;
    if (guessed) {
        if (maxit < 5)
            maxit = 5;
        double x = guess;
        if (rma_crv_local(obj, P, maxit, &x) == 0) {
            *t = x;
            result = 0;
        } else {
            result = 1;
        }
    } else {
        result = 1;
    }
    if (result != 0) {
        int err = 0;
        double x = 0.0;
        // An object of any other kind has no global search, so a failed local search is final for
        // it.
        if (!global || !rma_crv_global(global, P, &x, &err)) {
            if (guessed)
                return id == NUX_SPLINE_ID ? -2 : (id == NUX_CURVE_ID || id == NUX_TEDGE_ID) ? -3 : -4;
            return id == NUX_SPLINE_ID ? -5 : -6;
        }
        *t = rev ? -x : x;
        result = err;
    }
    if (closed && guessed) {
        // On a closed curve both ends are the same point. An answer on one end that is more than
        // 0.6 of the domain away from the guess is moved to the other end, so a sequence of
        // queries does not jump across the seam. Example: domain [0, 1], guess 0.95, answer 0
        // becomes 1.
        double dom[2];
        if (nux_domain(obj, dom) == 0) {
            const double d = dom[1] - dom[0];
            const double near = (d > 1.0 ? d : 1.0) * NUX_tol_knot;
            if (std::fabs(*t - guess) > 0.6 * d) {
                if (std::fabs(*t - dom[0]) <= near)
                    *t = dom[1];
                else if (std::fabs(*t - dom[1]) <= near)
                    *t = dom[0];
            }
        }
    }
    return result;
}

// The local search without a fall-back, for splines and curves. *t changes on success alone, so
// the caller keeps its guess when the result is non-zero.
int rma_clspt_crv_local(void *obj, const double *P, int maxit, double *t)
{
    if (!obj || !P || !t)
        return -1;
    const int id = nux_id_object(obj);
    if (id != NUX_SPLINE_ID && id != NUX_CURVE_ID)
        return -1;
    if (maxit < 5)
        maxit = 5;
    double x = *t;
    const int r = rma_crv_local(obj, P, maxit, &x);
    if (r == 0)
        *t = x;
    return r;
}

// Returns 0 for an ordinary point, 1 to 4 when the answer lies on a collapsed side of the surface
// (umin, vmax, umax, vmin in that order) and -1 on failure. Where two such sides meet, the first
// test that holds decides.
int rma_clspt_srf_guts(rma_clspt_srf_ctx *ctx, const double *P, int guess, double *uv)
{
    if (!ctx || !ctx->srf || !P || !uv || !ctx->global_fn)
        return -1;
    NUX_SURFACE *srf = ctx->srf;
    double dom[4];
    if (nux_domain(srf, dom) != 0)
        return -1;
    const double umin = dom[0], vmin = dom[1], umax = dom[2], vmax = dom[3];
    const bool guessed = guess >= 1 && ctx->local_fn;
    // Saved before the search, because uv is overwritten and the seam handling below compares the
    // answer with the guess.
    const double gu = guessed ? uv[0] : 0.0, gv = guessed ? uv[1] : 0.0;
    bool ok = false;
    if (guessed)
        ok = ctx->local_fn(ctx, P, uv, 1) != 0;
    // Reached without a guess or when the local search returned 0.
    if (!ok && !ctx->global_fn(ctx, P, uv))
        return -1;
    double &u = uv[0], &v = uv[1];
    const double du = umax - umin, dv = vmax - vmin;
    if (guessed) {
        // In a closed direction, an answer within 1 % of one side but more than 0.6 of the range
        // away from the guess is put on the opposite side, which is the same place on the surface
        // and closer to the guess.
        if (srf->formu && std::fabs(u - gu) > 0.6 * du) {
            if (std::fabs(u - umin) <= 0.01 * du)
                u = umax;
            else if (std::fabs(u - umax) <= 0.01 * du)
                u = umin;
        }
        if (srf->formv && std::fabs(v - gv) > 0.6 * dv) {
            if (std::fabs(v - vmin) <= 0.01 * dv)
                v = vmax;
            else if (std::fabs(v - vmax) <= 0.01 * dv)
                v = vmin;
        }
    }
    // Snaps an answer that is nearly on a side exactly onto it. The tolerance scales with the
    // range of each direction.
    const double tu = du * NUX_tol_knot, tv = dv * NUX_tol_knot;
    if (std::fabs(u - umin) <= tu)
        u = umin;
    else if (std::fabs(v - vmin) <= tv)
        v = vmin;
    if (std::fabs(u - umax) <= tu)
        u = umax;
    else if (std::fabs(v - vmax) <= tv)
        v = vmax;
    const double k = NUX_tol_knot;
    // poleu is 1 for a collapsed umin side, 2 for umax and 3 for both; polev encodes vmin and vmax
    // in the same way.
    if ((srf->poleu == 1 || srf->poleu == 3) && std::fabs(u - umin) <= k)
        return 1;
    if ((srf->polev == 2 || srf->polev == 3) && std::fabs(v - vmax) <= k)
        return 2;
    if ((srf->poleu == 2 || srf->poleu == 3) && std::fabs(u - umax) <= k)
        return 3;
    if ((srf->polev == 1 || srf->polev == 3) && std::fabs(v - vmin) <= k)
        return 4;
    return 0;
}

int rma_clspt_srf(NUX_SURFACE *srf, const double *P, int guess, double *uv)
{
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID)
        return -1;
    // The context lives on the stack for this one call; the callbacks reach the surface through
    // it.
    rma_clspt_srf_ctx ctx{rma_srf_local, rma_srf_global, srf};
    return rma_clspt_srf_guts(&ctx, P, guess, uv);
}

} // extern "C"
