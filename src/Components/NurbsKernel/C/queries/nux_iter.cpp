/* Damped parameter iteration over splines, curves and surfaces; Newton
 * callbacks of the two-spline iterations. */
#include "NurbsKernel/C/queries/nux_iter.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

/* One parameter of the iteration and the cursor that holds its span. */
struct Axis {
    enum Kind { SPLINE, CURVE, SRF_U, SRF_V } kind = SPLINE;
    NUX_SPLINE *bs = nullptr;
    NUX_CURVE *crv = nullptr;
    // Both axes of a surface share its single cursor srf->node, each moving it along its own
    // links.
    NUX_SURFACE *srf = nullptr;
    bool closed = false;
    // t and p point into the caller's arrays, at the current and the proposed parameter, so a move
    // made here is what the callbacks read next.
    double *t = nullptr;
    double *p = nullptr;
    // -1 on the start knot of the cursor's span, 1 on its end knot, 0 inside; apply uses it to
    // decide whether the next move may leave the span.
    int side = 0;

    // Looked up on each call, since to_first and to_last can change the active spline of a curve.
    NUX_SPLINE *spline() const { return kind == CURVE ? crv->bs : bs; }

    /* knot of a surface node along this axis */
    double *sk(const NUX_SNODE *n) const { return kind == SRF_U ? n->u : n->v; }
    NUX_SNODE *snext(const NUX_SNODE *n) const { return kind == SRF_U ? n->unext : n->vnext; }
    NUX_SNODE *sprev(const NUX_SNODE *n) const { return kind == SRF_U ? n->uprev : n->vprev; }

    void span(double &s0, double &s1) const
    {
        if (kind == SRF_U || kind == SRF_V) {
            s0 = *sk(srf->node);
            s1 = *sk(snext(srf->node));
            return;
        }
        const NUX_SPLINE *b = spline();
        s0 = *b->node->t;
        s1 = *b->node->next->t;
    }
    double dom0() const
    {
        return (kind == SRF_U || kind == SRF_V) ? *sk(srf->node0) : *spline()->node0->t;
    }
    double dom1() const
    {
        return (kind == SRF_U || kind == SRF_V) ? *sk(srf->noden) : *spline()->noden->t;
    }
    bool first() const
    {
        if (kind == SRF_U || kind == SRF_V)
            return sk(srf->node) == sk(srf->node0);
        return spline()->node->t == spline()->node0->t;
    }
    bool last() const
    {
        if (kind == SRF_U || kind == SRF_V)
            return sk(snext(srf->node)) == sk(srf->noden);
        return spline()->node->next->t == spline()->noden->t;
    }
    /* cursor to the next span of non-zero length */
    void advance()
    {
        // Stops at the last node of a multiple knot, because an earlier one would start a span of
        // zero length. apply tests last() beforehand.
        if (kind == SRF_U || kind == SRF_V) {
            NUX_SNODE *n = snext(srf->node);
            while (snext(n) && sk(snext(n)) == sk(n))
                n = snext(n);
            srf->node = n;
            return;
        }
        NUX_SPLINE *b = spline();
        NUX_CNODE *n = b->node->next;
        while (n->next && n->next->t == n->t)
            n = n->next;
        b->node = n;
    }
    /* cursor to the previous span of non-zero length */
    void retreat()
    {
        // The first node of the current knot is sought first, so that one more step back lands on
        // the last node of the knot before. apply tests first() beforehand.
        if (kind == SRF_U || kind == SRF_V) {
            NUX_SNODE *n = srf->node;
            while (sprev(n) && sk(sprev(n)) == sk(n))
                n = sprev(n);
            srf->node = sprev(n);
            return;
        }
        NUX_SPLINE *b = spline();
        NUX_CNODE *n = b->node;
        while (n->prev && n->prev->t == n->t)
            n = n->prev;
        b->node = n->prev;
    }
    /* first span of the domain (node0's column or row) */
    void to_first()
    {
        // Walks from the cursor instead of jumping to srf->node0, because the node also holds the
        // position of the other axis.
        if (kind == SRF_U || kind == SRF_V) {
            NUX_SNODE *n = srf->node;
            while (sk(n) != sk(srf->node0) && sprev(n))
                n = sprev(n);
            while (snext(n) && sk(snext(n)) == sk(n))
                n = snext(n);
            srf->node = n;
            return;
        }
        if (kind == CURVE)
            crv->bs = crv->bs->next ? crv->bs->next : crv->bs0;
        NUX_SPLINE *b = spline();
        b->node = b->node0;
    }
    /* last span of the domain */
    void to_last()
    {
        if (kind == SRF_U || kind == SRF_V) {
            NUX_SNODE *n = srf->node;
            while (sk(n) != sk(srf->noden) && snext(n))
                n = snext(n);
            while (sprev(n) && sk(sprev(n)) == sk(n))
                n = sprev(n);
            srf->node = sprev(n);
            return;
        }
        if (kind == CURVE)
            crv->bs = crv->bs->prev ? crv->bs->prev : crv->bs;
        NUX_SPLINE *b = spline();
        NUX_CNODE *n = b->noden;
        while (n->prev && n->prev->t == n->t)
            n = n->prev;
        b->node = n->prev;
    }

    void place()
    {
        const double tol = NUX_tol_knot;
        if (kind == SRF_U || kind == SRF_V) {
            /* the bispan was found for both directions at once */
        } else {
            nux_find_cnode(*t, spline());
        }
        const double a = dom0(), b = dom1();
        // A start outside the domain is clamped and marked as lying on that end. Otherwise a value
        // within NUX_tol_knot of either knot of its span counts as being on it.
        if (*t > b) {
            *t = b;
            side = 1;
            return;
        }
        if (*t < a) {
            *t = a;
            side = -1;
            return;
        }
        double s0, s1;
        span(s0, s1);
        side = *t < s0 + tol ? -1 : (*t > s1 - tol ? 1 : 0);
    }

    // Moves t towards p by the fraction lambda, but stops at a knot before crossing it. With span
    // [0, 1], t = 0.8, p = 1.4 and lambda 1, t becomes 1 with side 1. If p is still past the knot
    // on the next call, the cursor advances and t is the start of the next span with side -1;
    // lambda plays no part in that crossing.
    void apply(double lambda)
    {
        const double tol = NUX_tol_knot;
        double s0, s1;
        span(s0, s1);
        const double c = *t + lambda * (*p - *t);
        if (*p > s1) {
            if (side != 1) {
                if (c > s1 - tol) {
                    *t = s1;
                    side = 1;
                } else {
                    *t = c;
                    side = 0;
                }
            } else if (!last()) {
                advance();
                span(s0, s1);
                *t = s0;
                side = -1;
            } else if (closed) {
                // A closed axis wraps to the start of the domain; an open one stays at its end.
                to_first();
                span(s0, s1);
                *t = s0;
                side = -1;
            } else {
                *t = kind == CURVE ? *spline()->noden->t : dom1();
            }
        } else if (*p < s0) {
            if (side != -1) {
                if (c < s0 + tol) {
                    *t = s0;
                    side = -1;
                } else {
                    *t = c;
                }
            } else if (!first()) {
                retreat();
                span(s0, s1);
                *t = s1;
                side = 1;
            } else if (closed) {
                to_last();
                span(s0, s1);
                *t = s1;
                side = 1;
            } else {
                *t = s0;
            }
        } else {
            *t = c;
        }
    }
};

} // namespace

// Places all parameters and evaluates once, then repeats: step_fn proposes parameters, the axes
// move under one common damping factor, and eval_fn sets the new error. The moves are made in the
// caller's arrays, so the parameters may have changed even when an abort returns -1.
int nux_gen_iter(nux_gen_iter_srf_data *r)
{
    if (!r || !r->eval_fn || !r->step_fn)
        return -1;
    if (r->n_bs > NUX_GEN_ITER_SRF_MAX || r->n_crv > NUX_GEN_ITER_SRF_MAX ||
        r->n_srf > NUX_GEN_ITER_SRF_MAX || r->n_bs < 0 || r->n_crv < 0 || r->n_srf < 0)
        return -1;
    // A surface takes two axes, so the limits above admit at most 64 + 64 + 2 * 64 = 256 entries.
    Axis ax[4 * NUX_GEN_ITER_SRF_MAX];
    int na = 0;
    r->abort = 0;
    for (int i = 0; i < r->n_bs; ++i) {
        Axis &a = ax[na++];
        a.kind = Axis::SPLINE;
        a.bs = r->bs_list[i];
        a.closed = r->bs_form && r->bs_form[i] >= 1;
        a.t = &r->bs_t[i];
        a.p = &r->bs_t_new[i];
        a.place();
    }
    for (int i = 0; i < r->n_crv; ++i) {
        Axis &a = ax[na++];
        a.kind = Axis::CURVE;
        a.crv = r->crv_list[i];
        a.closed = r->crv_form && r->crv_form[i] >= 1;
        a.t = &r->crv_t[i];
        a.p = &r->crv_t_new[i];
        a.place();
    }
    for (int i = 0; i < r->n_srf; ++i) {
        NUX_SURFACE *S = r->srf_list[i];
        // One search sets the shared cursor for both directions, so it has to precede both place
        // calls.
        nux_find_snode(r->srf_u[i], r->srf_v[i], S);
        Axis &u = ax[na++];
        u.kind = Axis::SRF_U;
        u.srf = S;
        u.closed = r->srf_uform && r->srf_uform[i] >= 1;
        u.t = &r->srf_u[i];
        u.p = &r->srf_u_new[i];
        u.place();
        Axis &v = ax[na++];
        v.kind = Axis::SRF_V;
        v.srf = S;
        v.closed = r->srf_vform && r->srf_vform[i] >= 1;
        v.t = &r->srf_v[i];
        v.p = &r->srf_v_new[i];
        v.place();
    }
    r->eval_fn(r);
    if (r->abort)
        return -1;
    double best = r->error, last = 0.0;
    int saved_side[4 * NUX_GEN_ITER_SRF_MAX];
    double saved_t[4 * NUX_GEN_ITER_SRF_MAX];
    // extra_iter is spent by evaluations made while best is below 1, so it bounds the polishing
    // once the tolerance is reached. With extra_iter 2 and errors falling from 50 to 0.5 and
    // further, the pass that reaches 0.5 still tests best = 50 and costs nothing; the next two
    // cost one each and end the loop.
    for (int pass = 0; r->extra_iter > 0 && pass < r->max_iter; ++pass) {
        r->step_fn(r);
        if (r->abort)
            return -1;
        // One factor for all axes keeps the direction of the step. It is cut so that a crossing
        // axis reaches 0.1 % of the span past the knot, which lets apply snap onto it: span [0,
        // 1], t = 0.8 and p = 1.4 give 0.201 / 0.6 = 0.335 and a target of 1.001.
        double lambda = 1.0;
        for (int k = 0; k < na; ++k) {
            double s0, s1;
            ax[k].span(s0, s1);
            const double t = *ax[k].t, p = *ax[k].p;
            if (p > s1)
                lambda = std::fmin(lambda, (s1 - t + 0.001 * (s1 - s0)) / (p - t));
            if (p < s0)
                lambda = std::fmin(lambda, (t - s0 + 0.001 * (s1 - s0)) / (t - p));
        }
        for (int k = 0; k < na; ++k) {
            saved_side[k] = ax[k].side;
            saved_t[k] = *ax[k].t;
        }
        for (;;) {
            for (int k = 0; k < na; ++k)
                ax[k].apply(lambda);
            r->eval_fn(r);
            if (r->abort)
                return -1;
            last = r->error;
            bool retry = false;
            // Without a smaller error the step is taken back and halved. From lambda 1 the trials
            // are 1, 0.5, 0.25, 0.125 and 0.0625, unless extra_iter runs out; the last is kept
            // whatever its error, being below 0.1. The negated comparison also retries on a NaN
            // error.
            if (!(last < best) && lambda > 0.1) {
                for (int k = 0; k < na; ++k) {
                    ax[k].side = saved_side[k];
                    *ax[k].t = saved_t[k];
                }
                lambda *= 0.5;
                retry = true;
            }
            if (best < 1.0)
                r->extra_iter--;
            if (!(retry && r->extra_iter > 0))
                break;
        }
        // best never rises, so a step kept in spite of a larger error does not make the test
        // easier for later passes.
        if (last < best)
            best = last;
    }
    return std::fabs(last) <= 1.0 ? 0 : 1;
}

/* ---- two-spline Newton callbacks ---- */

namespace {

bool eval2(NUX_SPLINE *bs, double t, double *P, double *D1, double *D2)
{
    return bs && nux_eval_span_2(t, bs, P, D1, D2) >= 0;
}

} // namespace

// Newton step for g1 = D.P1' = 0 and g2 = D.P2' = 0, where the chord D = P1 - P2 is normal to both
// curves. The rows are a ds - b dt = -g1 and b ds + c dt = -g2, with determinant f = ac + b^2. The
// result waits in user_data for nux_extr_step.
int nux_extr_eval(nux_gen_iter_data *r)
{
    NUX_EXTR_DATA *d = static_cast<NUX_EXTR_DATA *>(r->user_data);
    NUX_SPLINE *A = r->bs_list[0], *B = r->bs_list[1];
    const int dim = A->dim;
    const double s = r->bs_t[0], t = r->bs_t[1];
    double P1[4], d1[4], dd1[4], P2[4], d2[4], dd2[4], D[4];
    if (dim > 4 || !eval2(A, s, P1, d1, dd1) || !eval2(B, t, P2, d2, dd2)) {
        r->abort = 1;
        return 1;
    }
    nux_V_AmB(P1, P2, D, dim);
    double a = nux_v_dot(d1, d1, dim) + nux_v_dot(D, dd1, dim);
    const double b = nux_v_dot(d1, d2, dim);
    double c = nux_v_dot(D, dd2, dim) - nux_v_dot(d2, d2, dim);
    const double g1 = nux_v_dot(D, d1, dim), g2 = nux_v_dot(D, d2, dim);
    const double f = a * c + b * b;
    double ds, dt;
    // f is compared with the size of its own terms, so a determinant made of rounding, as with
    // parallel lines, is not divided by. Each parameter then moves on its own by half a step.
    if ((std::fabs(b * b) + std::fabs(a * c)) * NUX_tol_mach10 < std::fabs(f)) {
        ds = (-c * g1 - b * g2) / f;
        dt = (b * g1 - a * g2) / f;
    } else {
        if (a == 0.0)
            a = nux_v_dot(d1, d1, dim);
        if (c == 0.0)
            c = nux_v_dot(d2, d2, dim);
        ds = a != 0.0 ? -g1 / (2 * a) : 0.0;
        dt = c != 0.0 ? -g2 / (2 * c) : 0.0;
    }
    d->s = s;
    d->t = t;
    d->s_new = s + ds;
    d->t_new = t + dt;
    d->status = 0;
    if (d->P1)
        nux_V_copy(P1, d->P1, dim);
    if (d->P2)
        nux_V_copy(P2, d->P2, dim);
    const double n1 = nux_v_dot(d1, d1, dim), n2 = nux_v_dot(d2, d2, dim);
    // Squared length of the chord's component along each tangent, in units of NUX_tol_dist2. D =
    // (3, 4) with P1' = (2, 0) gives g1 = 6 and 36 / 4 = 9, the square of 3. A zero tangent adds
    // nothing.
    r->error = ((n2 > 0 ? g2 * g2 / n2 : 0.0) + (n1 > 0 ? g1 * g1 / n1 : 0.0)) / NUX_tol_dist2;
    r->abort = d->status;
    return 0;
}

// Hands over what the latest evaluation computed, so an evaluation has to come first.
int nux_extr_step(nux_gen_iter_data *r)
{
    const NUX_EXTR_DATA *d = static_cast<const NUX_EXTR_DATA *>(r->user_data);
    r->bs_t_new[0] = d->s_new;
    r->bs_t_new[1] = d->t_new;
    return 0;
}

int nux_tan2_eval(nux_gen_iter_data *r)
{
    NUX_TAN2_DATA *d = static_cast<NUX_TAN2_DATA *>(r->user_data);
    const bool splines = r->n_bs != 0;
    NUX_SPLINE *A = splines ? r->bs_list[0] : r->crv_list[0]->bs;
    NUX_SPLINE *B = splines ? r->bs_list[1] : r->crv_list[1]->bs;
    const double s = splines ? r->bs_t[0] : r->crv_t[0];
    const double t = splines ? r->bs_t[1] : r->crv_t[1];
    const int dim = d->dim;
    double P1[3], d1[3], dd1[3], P2[3], d2[3], dd2[3], D[3];
    if ((dim != 2 && dim != 3) || !eval2(A, s, P1, d1, dd1) || !eval2(B, t, P2, d2, dd2)) {
        r->abort = 1;
        return 1;
    }
    nux_V_AmB(P1, P2, D, dim);
    // Quarter turn in the plane: (x, y) becomes (y, -x), which the cross product also gives for e
    // = (0, 0, 1). A tangent parallel to D therefore has no component along N.
    auto perp = [&](const double *x, double *y) {
        if (dim == 3) {
            nux_V_AxB(x, d->e, y);
        } else {
            y[0] = x[1];
            y[1] = -x[0];
        }
    };
    double N[3], q1[3], q2[3];
    perp(D, N);
    perp(d1, q1);
    perp(d2, q2);
    /* G1 = N . P1'(s), G2 = N . P2'(t); N depends on s through P1 and on t
     * through -P2 */
    const double G1 = nux_v_dot(N, d1, dim), G2 = nux_v_dot(N, d2, dim);
    // Rows of the Newton system for G1 and G2. Since D = P1 - P2, the derivative of N is q1 in s
    // and -q2 in t, hence the minus signs in a12 and a22.
    const double a11 = nux_v_dot(q1, d1, dim) + nux_v_dot(N, dd1, dim);
    const double a12 = -nux_v_dot(q2, d1, dim);
    const double a21 = nux_v_dot(q1, d2, dim);
    const double a22 = -nux_v_dot(q2, d2, dim) + nux_v_dot(N, dd2, dim);
    double X[2];
    const double D2 = nux_v_dot(D, D, dim), n1 = nux_v_dot(d1, d1, dim),
                 n2 = nux_v_dot(d2, d2, dim);
    // Coinciding points or a zero tangent end the iteration, because the error below divides by
    // these lengths; the negated comparison also catches NaN.
    if (!nux_slv_2x2(X, a11, a12, -G1, a21, a22, -G2) || !(D2 * n1 * n2 > 0.0)) {
        r->abort = 1;
        return 1;
    }
    d->s_new = s + X[0];
    d->t_new = t + X[1];
    if (d->P1)
        nux_V_copy(P1, d->P1, dim);
    if (d->P2)
        nux_V_copy(P2, d->P2, dim);
    // For a unit e normal to the curves' plane, G1^2 / (n1 D2) is the squared sine of the angle
    // between chord and tangent, so it does not depend on the curves' size or parameter speed.
    r->error = (G2 * G2 / n2 + G1 * G1 / n1) * d->scale / D2;
    return 0;
}

// Writes to the arrays that nux_tan2_eval read from, chosen by the same test on n_bs.
int nux_tan2_step(nux_gen_iter_data *r)
{
    const NUX_TAN2_DATA *d = static_cast<const NUX_TAN2_DATA *>(r->user_data);
    r->abort = 0;
    if (r->n_bs) {
        r->bs_t_new[0] = d->s_new;
        r->bs_t_new[1] = d->t_new;
    } else {
        r->crv_t_new[0] = d->s_new;
        r->crv_t_new[1] = d->t_new;
    }
    return 0;
}
