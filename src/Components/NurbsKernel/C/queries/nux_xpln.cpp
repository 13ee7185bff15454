/* Spline/plane crossings by Newton iteration with a bracketed fallback. */
#include "NurbsKernel/C/queries/nux_xpln.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"

namespace {

enum Range { SPAN, DOMAIN };

/* count doubles: on the stack for small dimensions, else from the scratch
 * hook, released with the record. */
struct Doubles {
    double local[32];
    void *list = nullptr;
    double *p;
    explicit Doubles(int count)
        : p(count <= 32 ? local
                        : static_cast<double *>(nux_alloca(&list, (int)sizeof(double) * count)))
    {
    }
    ~Doubles()
    {
        if (list)
            nux_alloca_end(&list);
    }
    Doubles(const Doubles &) = delete;
    Doubles &operator=(const Doubles &) = delete;
};

struct Plane {
    NUX_SPLINE *bs;
    const double *Q;
    const double *N;
    Range range;
    int dim;
    Doubles buf; // the point, then the first derivative
    double *P, *D;
    Plane(NUX_SPLINE *s, const double *q, const double *n, Range r)
        : bs(s), Q(q), N(n), range(r), dim(s->dim), buf(2 * s->dim), P(buf.p), D(buf.p + s->dim)
    {
    }
};

bool is_pow(const NUX_SPLINE *bs) { return bs->ctype == NUX_POWER || bs->ctype == NUX_POWER01; }

/* Point and first derivative at t; false when the evaluation fails. */
bool eval(Plane &pl, double t, bool deriv)
{
    NUX_SPLINE *bs = pl.bs;
    if (is_pow(bs)) {
        NUX_CPOINT c1{nullptr, nullptr, pl.D};
        NUX_CPOINT c0{deriv ? &c1 : nullptr, nullptr, pl.P};
        c1.prev = &c0;
        return nux_eval_pow(t, deriv ? 1 : 0, bs, &c0) >= 0;
    }
    if (pl.range == DOMAIN)
        nux_find_cnode(t, bs);
    double *out[2] = {pl.P, deriv ? pl.D : nullptr};
    return nux_eval_span_n(t, deriv ? 1 : 0, bs, out) >= 0;
}

/* The shared iteration: the count on success with t set, 0 on failure
 * (t then holds the iterate where the curve ran parallel, or the start). */
int iterate(Plane &pl, double &t, double a, double b, double tol, bool converge_before_step)
{
    const double start = t;
    double tp = t, fp = 0.0;
    for (int k = 1; k <= 17; ++k) {
        if (k == 15)
            t = b;
        else if (k == 16)
            t = a;
        if (!eval(pl, t, true)) {
            t = start;
            return 0;
        }
        double f = 0.0, d = 0.0;
        for (int i = 0; i < pl.dim; ++i) {
            f += (pl.Q[i] - pl.P[i]) * pl.N[i];
            d += pl.D[i] * pl.N[i];
        }
        if (converge_before_step && std::fabs(f) < tol)
            return k;
        if (std::fabs(d) < NUX_tol_machsqrt)
            return 0;
        const double s = f / d;
        double tn = t + s;
        if (tn < a) {
            tn = t > a ? t + s / 2 : b;
            if (tn < a)
                tn = a;
        } else if (tn > b) {
            tn = t < b ? t + s / 2 : a;
            if (tn > b)
                tn = b;
        }
        bool done = !converge_before_step && std::fabs(f) < tol;
        if (!done && k >= 6 && f != 0.0 && fp != 0.0 && (f > 0) != (fp > 0)) {
            tn = nux_x_bs_pln_z(pl.bs, tp, t, fp, f, pl.Q, pl.N, tol);
            done = true;
        }
        tp = t;
        fp = f;
        t = tn;
        if (done)
            return k;
    }
    t = start;
    return 0;
}

bool usable(const NUX_SPLINE *bs, const double *t, const double *Q, const double *N)
{
    return bs && t && Q && N && bs->node0 && bs->noden && bs->dim >= 1;
}

/* Parameter range of the iteration: the current span (*sp, the cursor or
 * the first node) or the whole domain; false when the span has no end. */
bool range_of(NUX_SPLINE *bs, Range range, NUX_CNODE **sp, double &a, double &b)
{
    *sp = range == SPAN ? (bs->node ? bs->node : bs->node0) : nullptr;
    if (bs->ctype == NUX_POWER01) {
        a = 0.0;
        b = 1.0;
    } else if (range == SPAN) {
        if (!(*sp)->next || !(*sp)->t || !(*sp)->next->t)
            return false;
        a = *(*sp)->t;
        b = *(*sp)->next->t;
    } else {
        a = *bs->node0->t;
        b = *bs->noden->t;
    }
    return true;
}

/* The forms that return the point. The span-limited one keeps to the
 * current span and restores the cursor. */
int point_iteration(NUX_SPLINE *bs, double *t, const double *Q, const double *N, double *P,
                    double tol, Range range)
{
    NUX_CNODE *sp;
    double a, b;
    if (!usable(bs, t, Q, N) || !range_of(bs, range, &sp, a, b))
        return 0;
    NUX_CNODE *saved = bs->node;
    Plane pl(bs, Q, N, range);
    if (sp)
        bs->node = sp;
    double x = *t;
    const int k = iterate(pl, x, a, b, tol, false);
    if (k > 0)
        *t = x;
    if (P) {
        if (sp)
            bs->node = sp; // the bracketed search may have moved it
        if (eval(pl, x, false))
            nux_V_copy(pl.P, P, bs->dim);
    }
    if (sp)
        bs->node = saved;
    return k;
}

} // namespace

int nux_x_sp_pln(NUX_SPLINE *bs, double *t, double tol, const double *Q, const double *N,
                 NUX_CPOINT *rec)
{
    NUX_CNODE *sp;
    double a, b;
    if (!rec || !rec->P || !rec->next || !rec->next->P || !usable(bs, t, Q, N) ||
        !range_of(bs, SPAN, &sp, a, b))
        return 0;
    NUX_CNODE *saved = bs->node;
    Plane pl(bs, Q, N, SPAN);
    bs->node = sp;
    double x = *t;
    int k = iterate(pl, x, a, b, tol, true);
    bs->node = sp; // the bracketed search may have moved it
    if (k > 0 && eval(pl, x, true)) {
        nux_V_copy(pl.P, rec->P, bs->dim);
        nux_V_copy(pl.D, rec->next->P, bs->dim);
        *t = x;
    } else {
        k = 0;
    }
    bs->node = saved;
    return k;
}

int nux_x_esp_pln_it(NUX_SPLINE *bs, double *t, const double *Q, const double *N, double *P,
                     double tol)
{
    return point_iteration(bs, t, Q, N, P, tol, SPAN);
}

int nux_x_ebs_pln_it(NUX_SPLINE *bs, double *t, const double *Q, const double *N, double *P,
                     double tol)
{
    return point_iteration(bs, t, Q, N, P, tol, DOMAIN);
}

double nux_bs_pln_dist(double t, void *data)
{
    auto *c = static_cast<NUX_BS_PLN *>(data);
    if (!c || !c->bs || !c->Q || !c->N || !c->P)
        return 0.0;
    NUX_SPLINE *bs = c->bs;
    int r;
    if (is_pow(bs)) {
        NUX_CPOINT c0{nullptr, nullptr, c->P};
        r = nux_eval_pow(t, 0, bs, &c0);
    } else {
        r = nux_eval_bs_0(t, bs, c->P);
    }
    if (r < 0)
        return 0.0;
    double f = 0.0;
    for (int i = 0; i < bs->dim; ++i)
        f += (c->Q[i] - c->P[i]) * c->N[i];
    return f;
}

double nux_x_bs_pln_z(NUX_SPLINE *bs, double t0, double t1, double f0, double f1, const double *Q,
                      const double *N, double tol)
{
    if (!bs || !Q || !N || bs->dim < 1)
        return t0;
    Doubles P(bs->dim);
    NUX_BS_PLN ctx{bs, Q, N, P.p};
    return nux_zeroin2(t0, t1, f0, f1, tol, nux_bs_pln_dist, &ctx);
}
