/* Spline arithmetic: constant operations, products span by span in Bezier
 * form, sums on a common knot vector, derivatives and the continuity test. */
#include "NurbsKernel/C/curves/nux_arith.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_store.h"

using namespace nuxcv;

namespace {

constexpr double kPi = 3.14159265358979323846;

/* A copy standing alone (ring of one). */
NUX_SPLINE *copy_of(NUX_SPLINE *bs)
{
    // The copy is linked to itself, so the caller owns one spline that belongs to no list. Scratch
    // work here starts from such copies because the refining, degree raising and homogeneous
    // conversion steps rewrite the spline they are given.
    NUX_SPLINE *c = nux_bs_copy(bs, nullptr, nullptr);
    if (c) {
        c->next = c->prev = c;
        nux_bs_changed(c, NUX_CHG_BOX);
    }
    return c;
}

// Clears the links so that a finished result ends a null-terminated list. nux_bs_der depends on
// this when it chains the derivatives of several pieces through next.
void detach(NUX_SPLINE *bs)
{
    if (bs)
        bs->next = bs->prev = nullptr;
}

void del(NUX_SPLINE *&bs)
{
    if (bs) {
        // Closing the links on the spline itself first keeps nux_delete from reaching neighbours.
        // Null input is accepted and the pointer is cleared, so error paths can pass all their
        // temporaries without testing them.
        bs->next = bs->prev = bs;
        nux_delete(&bs);
    }
    bs = nullptr;
}

/* A new spline on bs's knot vector with dimension dim and rat flag. */
NUX_SPLINE *on_knots(NUX_SPLINE *bs, int dim, int rat)
{
    // The rat values used throughout are 0 for polynomial, 1 for plain coordinates followed by a
    // weight, and -1 for homogeneous coordinates already multiplied by the weight. Control values
    // still have to be filled in by the caller.
    NUX_SPLINE *r = nux_bld_bskn(bs, dim, nullptr, nullptr, 0, rat, bs->form, 0.0);
    if (r)
        r->next = r->prev = r;
    return r;
}

/* The values first .. first + count - 1 of every control point as a
 * polynomial spline. */
NUX_SPLINE *component(NUX_SPLINE *bs, int first, int count)
{
    // With d coordinates, first 0 and count d gives the numerator X, while first d and count 1
    // gives the weight W. X is the true numerator only if the source already holds homogeneous
    // values.
    NUX_SPLINE *r = on_knots(bs, count, 0);
    if (!r)
        return nullptr;
    NUX_CNODE *a = bs->node0, *b = r->node0;
    for (; a && b; a = a->next, b = b->next)
        std::memcpy(b->Pw, a->Pw + first, sizeof(double) * (size_t)count);
    r->ctype = 0;
    return r;
}

/* One Bezier span in homogeneous values (dim coordinates, then the weight
 * when rational): degree, dimension, rational or not, points. */
struct Bez {
    int m = 0, dim = 0;
    bool rat = false;
    double t0 = 0.0, t1 = 1.0;
    bool unit = false; /* a BEZIER01 span */
    vec<double> P;
    // Number of doubles per control point, and so the stride within P, which holds m + 1 points.
    int pd() const { return dim + (rat ? 1 : 0); }
    const double *pt(int j) const { return P.data() + (size_t)j * (size_t)pd(); }
};

bool span_bez(NUX_SPLINE *s, NUX_CNODE *span, Bez &out)
{
    // The conversion works on the current span, so the cursor is moved for the call and put back
    // before the result is tested; a failure therefore leaves s as it was.
    NUX_CNODE *saved = s->node;
    s->node = span;
    NUX_SPLINE *b = nux_bs_sp_to_Bez(s, nullptr);
    s->node = saved;
    if (!b)
        return false;
    out.m = b->m;
    out.dim = b->dim;
    out.rat = b->rat != 0;
    // The parameter interval is read from the source span, so it does not depend on how the
    // converted Bezier is parametrised.
    out.t0 = *span->t;
    out.t1 = *span->next->t;
    out.unit = s->ctype == NUX_BEZIER01;
    const int pd = out.pd();
    out.P.assign((size_t)(out.m + 1) * (size_t)pd, 0.0);
    NUX_CNODE *nd = b->node0;
    for (int j = 0; j <= out.m && nd; ++j, nd = nd->next) {
        double *dst = out.P.data() + (size_t)j * (size_t)pd;
        std::memcpy(dst, nd->Pw, sizeof(double) * (size_t)pd);
        // Weighted plain coordinates become homogeneous here, since products of rational spans are
        // only correct on homogeneous values. A stored point 2 with weight 3 becomes the pair (6,
        // 3).
        if (b->rat == 1)
            for (int q = 0; q < out.dim; ++q)
                dst[q] *= dst[out.dim];
    }
    // Released only now, after every control value has been copied into out.P.
    nux_Bez_ret(&b);
    return true;
}

/* Product of two control values by type into out (rdim values). */
void prod_values(int type, const double *a, int da, const double *b, int db, nux_bs_prod_fn f,
                 void *data, double *out, int rdim)
{
    // Only coordinates are combined here; bez_product multiplies the weights separately. For
    // rational input the callback of type 0 sees homogeneous coordinates. It must be linear in
    // each argument, because its results are summed with binomial factors.
    switch (type) {
    case 0:
        f(a, b, data, out);
        break;
    case 1:
        // The first factor is the scalar; nux_bs_mult_bs swaps its operands beforehand to
        // guarantee this.
        for (int i = 0; i < rdim; ++i)
            out[i] = a[0] * b[i];
        break;
    case 2: {
        double s = 0.0;
        for (int i = 0; i < da && i < db; ++i)
            s += a[i] * b[i];
        out[0] = s;
        break;
    }
    case 3:
        cross3(a, b, out);
        break;
    default:
        for (int i = 0; i < rdim; ++i)
            out[i] = a[i] * b[i];
        break;
    }
}

/* Bezier product of A (degree a) and B (degree b): degree a + b. */
Bez bez_product(const Bez &A, const Bez &B, int type, nux_bs_prod_fn f, void *data, int rdim)
{
    Bez C;
    C.m = A.m + B.m;
    C.dim = rdim;
    // If either factor is rational the result is too, and the polynomial factor then counts as
    // having weight 1 everywhere.
    C.rat = A.rat || B.rat;
    const int pd = C.pd();
    C.P.assign((size_t)(C.m + 1) * (size_t)pd, 0.0);
    vec<double> tmp((size_t)rdim);
    for (int i = 0; i <= C.m; ++i) {
        double *ci = C.P.data() + (size_t)i * (size_t)pd;
        // These limits keep both j and k = i - j inside their control polygons. For degrees 2 and
        // 1 with i = 2, j runs from 1 to 2 and k from 1 down to 0.
        const int jlo = i - B.m > 0 ? i - B.m : 0, jhi = i < A.m ? i : A.m;
        for (int j = jlo; j <= jhi; ++j) {
            const int k = i - j;
            // Factor of the Bernstein product formula. For degrees 2 and 1 with i = 2 the two
            // terms get 2 * 1 / 3 and 1 * 1 / 3; the factors of one result point add up to 1.
            const double t = nux_binom_tab(A.m, j) * nux_binom_tab(B.m, k) / nux_binom_tab(C.m, i);
            const double *a = A.pt(j), *b = B.pt(k);
            prod_values(type, a, A.dim, b, B.dim, f, data, tmp.data(), rdim);
            for (int q = 0; q < rdim; ++q)
                ci[q] += t * tmp[(size_t)q];
            if (C.rat) {
                const double wa = A.rat ? a[A.dim] : 1.0, wb = B.rat ? b[B.dim] : 1.0;
                ci[rdim] += t * wa * wb;
            }
        }
    }
    return C;
}

/* A spline of k Bezier spans of one degree on the knots kv (k + 1 values),
 * every joint of full multiplicity; rational ones homogeneous. */
NUX_SPLINE *from_spans(const vec<Bez> &sp, const vec<double> &kv)
{
    // Degree, dimension and rationality are taken from the first span, so all spans must agree in
    // them. An empty list or a product of two constants gives null.
    if (sp.empty() || sp[0].m < 1)
        return nullptr;
    const int c = sp[0].m, k = (int)sp.size(), dim = sp[0].dim;
    const bool rat = sp[0].rat;
    const int pd = dim + (rat ? 1 : 0);
    // Neighbouring spans share their joint point, so k spans of degree c need k * c + 1 points.
    // For c = 2 and k = 3 that is 7 points, and the count passed here is 3 * 2 - 2 + 1 = 5.
    NUX_SPLINE *r = nux_bld_bs(dim, nullptr, nullptr, 0, c, k * c - c + 1, rat ? -1 : 0, 0);
    if (!r)
        return nullptr;
    NUX_CNODE *nd = r->node0;
    nux_cnode_bld_t(nd, kv[0]);
    // Repeated knots share one value through the same pointer. The multiplicity loops in poly_der
    // and c1_walk compare pointers, not numbers, so giving each node its own copy would make a
    // multiple knot look like several simple ones.
    for (NUX_CNODE *l = nd->prev; l; l = l->prev)
        l->t = nd->t;
    std::memcpy(nd->Pw, sp[0].pt(0), sizeof(double) * (size_t)pd);
    for (int j = 0; j < k; ++j) {
        NUX_CNODE *run = nd->next;
        nux_cnode_bld_t(run, kv[(size_t)j + 1]);
        // Starts at 1 because point 0 of a span is the last point of the span before it, which is
        // already stored.
        for (int i = 1; i <= c; ++i) {
            nd = nd->next;
            if (i > 1)
                nd->t = run->t;
            std::memcpy(nd->Pw, sp[(size_t)j].pt(i), sizeof(double) * (size_t)pd);
        }
    }
    r->node = r->node0;
    return r;
}

// Last step for results of products, sums and derivatives: unlink, drop cached data and set the
// flags again. Null passes through, so callers need not test for a failed construction first.
void finish(NUX_SPLINE *r)
{
    if (!r)
        return;
    detach(r);
    nux_bs_changed(r, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    nux_set_flags_bs(r);
}

/* Derivative of a polynomial spline (all dim values), C1 throughout. */
NUX_SPLINE *poly_der(NUX_SPLINE *src)
{
    const int d = src->dim;
    // A degree 1 spline without a corner has one slope from end to end. It is returned as a degree
    // 1 spline with two equal points, not as degree 0: values 2 and 8 over [1, 3] give 3 and 3.
    if (src->m == 1) {
        const double t0 = t0_of(src), t1 = t1_of(src);
        NUX_CNODE *last = src->noden;
        while (last->next)
            last = last->next;
        vec<double> v((size_t)d);
        for (int i = 0; i < d; ++i)
            v[(size_t)i] = (last->Pw[i] - src->node0->Pw[i]) / (t1 - t0);
        NUX_SPLINE *r = nux_bld_bs(d, nullptr, nullptr, 0, 1, 1, 0, 0);
        if (!r)
            return nullptr;
        nux_cnode_bld_t(r->node0, t0);
        nux_cnode_bld_t(r->noden, t1);
        std::memcpy(r->node0->Pw, v.data(), sizeof(double) * (size_t)d);
        std::memcpy(r->noden->Pw, v.data(), sizeof(double) * (size_t)d);
        r->node = r->node0;
        return r;
    }
    NUX_SPLINE *c = copy_of(src);
    if (!c)
        return nullptr;
    const int m = c->m;
    if (c->n > 1) {
        /* A C1 knot of full multiplicity loses one copy: the derivative is
         * only C0 there. */
        NUX_CNODE *nd = c->node0->next;
        while (nd && nd != c->noden) {
            NUX_CNODE *end = nd;
            int mult = 1;
            while (end->next && end->next != c->noden && end->next->t == nd->t) {
                end = end->next;
                ++mult;
            }
            NUX_CNODE *after = end->next;
            // In a C1 spline the point at such a joint lies on the line between its neighbours, so
            // dropping it loses nothing. For degree 2, points 0 1 2 3 4 on knots 0, 1, 2 lose the
            // 2, and the loop below yields 2 at every remaining point.
            if (mult >= m && *nd->t > t0_of(c) && *nd->t < t1_of(c)) {
                // The following node was saved in after beforehand, since end is deleted here.
                nux_db_cnd(&end, d);
                c->n -= 1;
            }
            nd = after;
        }
    }
    // Differences overwrite the points in place. Going forward is essential: each step reads the
    // next point while that still holds its original value.
    for (NUX_CNODE *nd = c->node0; nd && nd->next; nd = nd->next) {
        // The divisor reaches from the next knot back over m knot intervals. When it is zero the
        // derivative point is set to zero instead of dividing.
        const double dt = *nd->next->t - *step(nd, -(m - 1))->t;
        for (int q = 0; q < d; ++q)
            nd->Pw[q] = dt != 0.0 ? m * (nd->next->Pw[q] - nd->Pw[q]) / dt : 0.0;
    }
    NUX_CNODE *last = c->noden;
    while (last->next)
        last = last->next;
    // There is one difference fewer than there were points, so the last node is now surplus.
    // Together with the first knot removed below, this leaves each end with the multiplicity that
    // degree m - 1 needs.
    nux_db_cnd(&last, d);
    NUX_CNODE *first = c->node0;
    while (first->prev)
        first = first->prev;
    if (first != c->node0)
        nux_db_cnd(&first, d);
    c->m = m - 1;
    c->node = c->node0;
    return c;
}

/* Evaluates derivative 1 (plain stored values when hom) of span sp at t. */
bool der_at(NUX_SPLINE *s, NUX_CNODE *sp, double t, bool hom, double *D, int n)
{
    // The span is passed explicitly because at a joint the same t belongs to two spans, and the
    // caller needs the derivative from each side. The cursor is restored whatever the evaluation
    // returns.
    NUX_CNODE *saved = s->node;
    s->node = sp;
    vec<double> P((size_t)n);
    int rc;
    if (hom) {
        // The two results form a chain, the point first and then the derivative. In this mode D
        // and P must have room for the weight as well, so n is the dimension plus one.
        NUX_CPOINT second = {nullptr, nullptr, D};
        NUX_CPOINT first = {&second, nullptr, P.data()};
        second.prev = &first;
        rc = nux_eval_hspan(t, 1, s, &first);
    } else {
        double *out[2] = {P.data(), D};
        rc = nux_eval_span_n(t, 1, s, out);
    }
    s->node = saved;
    return rc == 0;
}

/* The test of nux_q_bs_c1 from the node after start on. */
int c1_walk(NUX_SPLINE *s, NUX_CNODE *nd, double g, int mode, bool hom, NUX_CNODE **fail)
{
    const int n = s->dim + (hom ? 1 : 0);
    vec<double> Dl((size_t)n), Dr((size_t)n);
    while (nd && nd != s->noden) {
        NUX_CNODE *last = nd;
        int mult = 1;
        while (last->next && last->next != s->noden && last->next->t == nd->t) {
            last = last->next;
            ++mult;
        }
        // Only joints of full multiplicity are evaluated: at a knot of lower multiplicity the
        // stored spline has a continuous first derivative by construction.
        if (mult >= s->m) {
            NUX_CNODE *left = prev_span(s, last);
            const double t = *last->t;
            if (left && der_at(s, last, t, hom, Dr.data(), n) && der_at(s, left, t, hom, Dl.data(), n)) {
                // Mode 1 compares directions only, so both vectors are scaled to unit length
                // first. The other modes compare the vectors themselves, with a tolerance that
                // grows with their size. The caller's g can only widen this tolerance, so g = 0
                // still allows for rounding.
                double tol;
                if (mode == 1) {
                    unit_n(Dl.data(), n, 0.0);
                    unit_n(Dr.data(), n, 0.0);
                    tol = NUX_tol_machsqrt;
                } else {
                    tol = (dist2(Dl.data(), vec<double>((size_t)n, 0.0).data(), n) +
                           dist2(Dr.data(), vec<double>((size_t)n, 0.0).data(), n)) *
                          NUX_tol_mach2;
                }
                if (g > tol)
                    tol = g;
                if (dist2(Dl.data(), Dr.data(), n) > tol) {
                    *fail = last;
                    return 0;
                }
            }
        }
        nd = last->next;
    }
    return 1;
}

// Used to carry a position from a spline to its copy and back by counting nodes; gives -1 when nd
// is not reached from node0.
int node_index(const NUX_SPLINE *s, const NUX_CNODE *nd)
{
    int i = 0;
    for (const NUX_CNODE *p = s->node0; p; p = p->next, ++i)
        if (p == nd)
            return i;
    return -1;
}


/* A spline on the knots of bs whose coordinates f(A, B) makes from those of
 * each point A, keeping the weights. */
template <class F> NUX_SPLINE *pointwise(NUX_SPLINE *bs, F f)
{
    // The result keeps the rat flag of bs, so f has to produce coordinates in the same storage,
    // plain or homogeneous. The weight is written after f has run.
    NUX_SPLINE *r = on_knots(bs, bs->dim, bs->rat);
    if (!r)
        return nullptr;
    const int d = bs->dim;
    NUX_CNODE *a = bs->node0, *b = r->node0;
    for (; a && b; a = a->next, b = b->next) {
        f(a->Pw, b->Pw);
        if (bs->rat)
            b->Pw[d] = a->Pw[d];
    }
    nux_set_flags_bs(r);
    return r;
}

/* X / W as a rational spline of dimension d (X of d components, W of one),
 * both first raised to a common degree and refined to common knots; null
 * when they still do not match. */
NUX_SPLINE *quotient(NUX_SPLINE *X, NUX_SPLINE *W, int d)
{
    // Both arguments are changed in place, so they must be scratch splines of the caller.
    // Numerator and denominator points can be paired into homogeneous points only when both use
    // the same basis, hence equal degree and equal knots including multiplicity.
    if (X->m < W->m)
        nux_set_deg_bs(X, W->m);
    else if (W->m < X->m)
        nux_set_deg_bs(W, X->m);
    nux_bs_kn_refine_eps(X, W, NUX_tol_knot);
    nux_bs_knmlt_compat_eps(X, W, NUX_tol_knot);
    if (X->n != W->n || X->m != W->m)
        return nullptr;
    NUX_SPLINE *res = on_knots(X, d, -1);
    if (res) {
        NUX_CNODE *x = X->node0, *y = W->node0, *z = res->node0;
        for (; x && y && z; x = x->next, y = y->next, z = z->next) {
            std::memcpy(z->Pw, x->Pw, sizeof(double) * (size_t)d);
            z->Pw[d] = y->Pw[0];
        }
    }
    return res;
}

} // namespace

extern "C" {

/* ===================================================== constant operations */

NUX_SPLINE *nux_bs_linear_comb(double a, NUX_SPLINE *p, double b, NUX_SPLINE *q)
{
    if (!p || !q)
        return nullptr;
    // The result takes its knots from p, and points are paired by position, so p and q must
    // already share degree and knots. Coordinates beyond the smaller dimension, and the weights,
    // stay those of p.
    NUX_SPLINE *r = copy_of(p);
    if (!r)
        return nullptr;
    const int d = p->dim < q->dim ? p->dim : q->dim;
    NUX_CNODE *x = r->node0, *y = q->node0;
    for (; x && y; x = x->next, y = y->next)
        for (int i = 0; i < d; ++i)
            x->Pw[i] = a * x->Pw[i] + b * y->Pw[i];
    r->form = -2;
    nux_bs_changed(r, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return r;
}

NUX_SPLINE *nux_bs_w(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0)
        return nullptr;
    // The weight function as a polynomial spline of its own; a polynomial bs gives the constant 1.
    // nux_bs_add_bs uses it both to compare denominators and to multiply with them.
    NUX_SPLINE *r = on_knots(bs, 1, 0);
    if (!r)
        return nullptr;
    NUX_CNODE *a = bs->node0, *b = r->node0;
    for (; a && b; a = a->next, b = b->next)
        b->Pw[0] = bs->rat ? a->Pw[bs->dim] : 1.0;
    nux_set_flags_bs(r);
    return r;
}

NUX_SPLINE *nux_bs_times_c(NUX_SPLINE *bs, double c)
{
    if (!bs || !bs->node0)
        return nullptr;
    const int d = bs->dim;
    // Scaling the coordinates and leaving the weights alone scales the curve in plain as well as
    // in homogeneous storage.
    return pointwise(bs, [&](const double *A, double *B) {
        for (int i = 0; i < d; ++i)
            B[i] = c * A[i];
    });
}

NUX_SPLINE *nux_bs_dot_C(NUX_SPLINE *bs, const double *v)
{
    if (!bs || !bs->node0 || !v)
        return nullptr;
    // A dot product with a constant vector is linear, so applying it to the points is exact and
    // the storage form carries over. The result has one coordinate, with the weight, if there is
    // one, at index 1.
    NUX_SPLINE *r = on_knots(bs, 1, bs->rat);
    if (!r)
        return nullptr;
    const int d = bs->dim;
    NUX_CNODE *a = bs->node0, *b = r->node0;
    for (; a && b; a = a->next, b = b->next) {
        double s = 0.0;
        for (int i = 0; i < d; ++i)
            s += v[i] * a->Pw[i];
        b->Pw[0] = s;
        if (bs->rat)
            b->Pw[1] = a->Pw[d];
    }
    nux_set_flags_bs(r);
    return r;
}

NUX_SPLINE *nux_bs_invert(NUX_SPLINE *f)
{
    if (!f || !f->node0 || f->dim != 1)
        return nullptr;
    // The reciprocal of a constant is again a constant and needs no weights. From degree 1 on the
    // result is rational, with the values of f as denominator, so f should have no zeros.
    const bool poly = f->m == 0;
    NUX_SPLINE *r = on_knots(f, 1, poly ? 0 : -1);
    if (!r)
        return nullptr;
    NUX_CNODE *a = f->node0, *b = r->node0;
    for (; a && b; a = a->next, b = b->next) {
        const double x = a->Pw[0], w = f->rat ? a->Pw[1] : 1.0;
        if (poly) {
            b->Pw[0] = f->rat == -1 ? w / x : 1.0 / x;
        } else if (f->rat == 1) {
            // With f = x / w in homogeneous form the reciprocal is the pair (w, x). A plain value
            // 2 with weight 3 stands for (6, 3) and gives (3, 6), which is 1/2.
            b->Pw[0] = w;
            b->Pw[1] = x * w;
        } else if (f->rat == -1) {
            b->Pw[0] = w;
            b->Pw[1] = x;
        } else {
            b->Pw[0] = 1.0;
            b->Pw[1] = x;
        }
    }
    nux_set_flags_bs(r);
    return r;
}

NUX_SPLINE *nux_bs_plus_C(NUX_SPLINE *bs, const double *v)
{
    if (!bs || !bs->node0 || !v)
        return nullptr;
    const int d = bs->dim;
    return pointwise(bs, [&](const double *A, double *B) {
        /* Homogeneous points move by w v, so that the curve moves by v. */
        const double w = bs->rat == -1 ? A[d] : 1.0;
        // Example in homogeneous storage: value 2 with weight 3 is stored as 6, and adding v = 1
        // gives 6 + 3 * 1 = 9, which is 9 / 3 = 3.
        for (int i = 0; i < d; ++i)
            B[i] = A[i] + w * v[i];
    });
}

NUX_SPLINE *nux_bs_minus_C(NUX_SPLINE *bs, double *v)
{
    if (!bs || !v)
        return nullptr;
    // The sign is flipped in the caller's own array and flipped back after the call, also when
    // that call returned null. The array must therefore be writable, hold bs->dim values and not
    // be read elsewhere meanwhile.
    for (int i = 0; i < bs->dim; ++i)
        v[i] = -v[i];
    NUX_SPLINE *r = nux_bs_plus_C(bs, v);
    for (int i = 0; i < bs->dim; ++i)
        v[i] = -v[i];
    return r;
}

/* ================================================================ products */

NUX_SPLINE *nux_bs_mult_bs(NUX_SPLINE *p, NUX_SPLINE *q, int type, nux_bs_prod_fn f, void *data,
                           int d)
{
    if (!p || !q || !p->node0 || !q->node0)
        return nullptr;
    int rdim;
    switch (type) {
    case 0:
        if (d <= 0 || !f)
            return nullptr;
        rdim = d;
        break;
    case 1:
        // Puts the scalar factor first, as prod_values expects. Scalar times vector is symmetric,
        // so the order of the arguments does not matter to callers.
        if (p->dim != 1 && q->dim == 1) {
            NUX_SPLINE *t = p;
            p = q;
            q = t;
        }
        if (p->dim != 1)
            return nullptr;
        rdim = q->dim;
        break;
    case 2:
        if (p->dim != q->dim)
            return nullptr;
        rdim = 1;
        break;
    case 3:
        if (p->dim != 3 || q->dim != 3)
            return nullptr;
        rdim = 3;
        break;
    case 4:
        if (p->dim != q->dim)
            return nullptr;
        rdim = p->dim;
        break;
    default:
        return nullptr;
    }
    vec<Bez> spans;
    vec<double> kv;
    // Two single Bezier spans are multiplied directly, without copies or knot refinement, even
    // when their parameter intervals differ.
    if (nux_q_Bez(p) && nux_q_Bez(q)) {
        Bez A, B;
        if (!span_bez(p, first_span(p), A) || !span_bez(q, first_span(q), B))
            return nullptr;
        spans.push_back(bez_product(A, B, type, f, data, rdim));
        const bool same = A.t0 == B.t0 && A.t1 == B.t1;
        // The interval survives only if both factors share it and neither is a unit span. Factors
        // on [0, 2] and [0, 3] are matched by relative position, and the product runs over [0, 1].
        if (A.unit || B.unit || !same) {
            kv = {0.0, 1.0};
        } else {
            kv = {A.t0, A.t1};
        }
    } else {
        // Refinement inserts the knots of each spline into the other, so it is done on copies.
        // Afterwards the spans of both pair up one to one over the same intervals, which the loop
        // below relies on.
        NUX_SPLINE *pc = copy_of(p), *qc = copy_of(q);
        if (!pc || !qc || nux_bs_kn_refine_eps(pc, qc, NUX_tol_knot) != 0) {
            del(pc);
            del(qc);
            return nullptr;
        }
        NUX_CNODE *sp = first_span(pc), *sq = first_span(qc);
        kv.push_back(sp ? *sp->t : 0.0);
        for (; sp && sq; sp = next_span(pc, sp), sq = next_span(qc, sq)) {
            Bez A, B;
            if (!span_bez(pc, sp, A) || !span_bez(qc, sq, B)) {
                del(pc);
                del(qc);
                return nullptr;
            }
            spans.push_back(bez_product(A, B, type, f, data, rdim));
            kv.push_back(*sp->next->t);
        }
        // The copies can go before the result is built, because the Bez spans and kv hold their
        // own values.
        del(pc);
        del(qc);
    }
    // The degree is the sum of both degrees. Degrees 2 and 3 over 4 common spans give degree 5
    // with 4 * 5 + 1 = 21 points.
    NUX_SPLINE *r = from_spans(spans, kv);
    finish(r);
    return r;
}

NUX_SPLINE *nux_bs_times_bs(NUX_SPLINE *p, NUX_SPLINE *q)
{
    return nux_bs_mult_bs(p, q, 1, nullptr, nullptr, 0);
}

NUX_SPLINE *nux_bs_dot_bs(NUX_SPLINE *p, NUX_SPLINE *q)
{
    return nux_bs_mult_bs(p, q, 2, nullptr, nullptr, 0);
}

/* ==================================================================== sums */

NUX_SPLINE *nux_bs_add_bs(NUX_SPLINE *p, NUX_SPLINE *q, int type, nux_bs_comb_fn f, void *data)
{
    if (!p || !q || p->dim != q->dim || !p->node0 || !q->node0 || (type == 0 && !f) || type < 0 ||
        type > 2)
        return nullptr;
    const int d = p->dim;
    NUX_SPLINE *pc = copy_of(p), *qc = copy_of(q);
    if (!pc || !qc) {
        del(pc);
        del(qc);
        return nullptr;
    }
    // Raises whichever copy has the lower degree; with equal degrees the condition is false and
    // nothing is changed.
    if (pc->m < qc->m ? nux_set_deg_bs(pc, qc->m) != 0 : qc->m < pc->m && nux_set_deg_bs(qc, pc->m) != 0) {
        del(pc);
        del(qc);
        return nullptr;
    }
    if (nux_bs_kn_refine_eps(pc, qc, NUX_tol_knot) != 0) {
        del(pc);
        del(qc);
        return nullptr;
    }
    auto combine = [&](NUX_SPLINE *a, NUX_SPLINE *b, int values) {
        // Refinement may leave common knots with different multiplicities. They are evened out
        // here, because adding points pairwise is valid only on one common basis; a remaining
        // mismatch makes combine return false.
        nux_bs_knmlt_compat_eps(a, b, NUX_tol_knot);
        if (a->n != b->n)
            return false;
        NUX_CNODE *x = a->node0, *y = b->node0;
        for (; x && y; x = x->next, y = y->next) {
            // A callback must be linear in both points for the combined control points to describe
            // the combined curves. It gets x->Pw as input and output at once, so it must not read
            // a coordinate of the first point after writing it.
            if (type == 0) {
                /* The caller's combination writes over the first point. */
                f(x->Pw, y->Pw, data, x->Pw);
            } else {
                for (int i = 0; i < values; ++i)
                    x->Pw[i] = type == 1 ? x->Pw[i] + y->Pw[i] : x->Pw[i] - y->Pw[i];
            }
        }
        return true;
    };
    NUX_SPLINE *res = nullptr;
    if (!pc->rat && !qc->rat) {
        if (combine(pc, qc, d)) {
            res = pc;
            // Ownership moves to res; clearing pc keeps the clean-up at the end from deleting the
            // result.
            pc = nullptr;
        }
    } else {
        // A polynomial operand is made rational too, so that both sides reach homogeneous form and
        // their weights can be compared.
        nux_bs_make_rat(pc);
        nux_bs_make_rat(qc);
        nux_bs_to_hom(pc);
        nux_bs_to_hom(qc);
        nux_bs_Bez_spans(pc);
        nux_bs_Bez_spans(qc);
        NUX_SPLINE *Wp = nux_bs_w(pc), *Wq = nux_bs_w(qc);
        // With equal denominators the numerators can be combined directly, since X/W + Y/W = (X +
        // Y)/W. Only d values are combined, so the weights in pc stay as they are and the degree
        // does not grow.
        if (Wp && Wq && nux_q_bs_same(Wp, Wq, 0, nullptr)) {
            if (combine(pc, qc, d)) {
                res = pc;
                pc = nullptr;
            }
        } else if (Wp && Wq) {
            /* (Xp Wq op Xq Wp) / (Wp Wq) */
            NUX_SPLINE *Xp = component(pc, 0, d), *Xq = component(qc, 0, d);
            NUX_SPLINE *A = nux_bs_times_bs(Wq, Xp), *B = nux_bs_times_bs(Wp, Xq);
            // A and B are polynomial, so this nested call takes the first branch and goes no
            // deeper. Example: 4/2 + 9/3 becomes (4 * 3 + 9 * 2) / (2 * 3) = 30 / 6 = 5.
            NUX_SPLINE *C = (A && B) ? nux_bs_add_bs(A, B, type, f, data) : nullptr;
            NUX_SPLINE *D = nux_bs_times_bs(Wp, Wq);
            if (C && D)
                res = quotient(C, D, d);
            del(Xp);
            del(Xq);
            del(A);
            del(B);
            del(C);
            del(D);
        }
        del(Wp);
        del(Wq);
    }
    del(pc);
    del(qc);
    finish(res);
    return res;
}

NUX_SPLINE *nux_bs_plus_bs(NUX_SPLINE *p, NUX_SPLINE *q)
{
    return nux_bs_add_bs(p, q, 1, nullptr, nullptr);
}

NUX_SPLINE *nux_bs_minus_bs(NUX_SPLINE *p, NUX_SPLINE *q)
{
    return nux_bs_add_bs(p, q, 2, nullptr, nullptr);
}

/* ============================================================ derivatives */

int nux_q_bs_c1(NUX_SPLINE *s, double angle, int mode)
{
    if (angle < 0.0)
        return -2;
    if (mode < -1 || mode > 1)
        return -3;
    if (!s || !s->node0 || !s->noden)
        return -1;
    // Without interior knots there is no joint that could break.
    if (s->n == 1)
        return 1;
    NUX_CNODE *const entry = s->node;
    // The search starts behind the current node. After a result of 0 the cursor stands on the
    // failing joint, so calling again looks for the next one; on success the cursor is left where
    // it was.
    NUX_CNODE *nd = entry ? entry : s->node0;
    if (entry && !(t0_of(s) <= *entry->t && *entry->t < t1_of(s)))
        return -1;
    // Steps over the remaining copies of the current knot, so that a joint already reported is not
    // tested twice.
    do {
        nd = nd->next;
    } while (nd && nd != s->noden && nd->t == nd->prev->t);
    if (!nd || nd == s->noden)
        return 1;
    double g;
    if (mode == 1) {
        if (angle >= 0.5 * kPi)
            return -2;
        const double sn = std::sin(angle);
        double a = sn > 0.0 ? (1.0 - std::cos(angle)) / sn : angle;
        if (sn <= 0.0 || a == 0.0)
            a = angle;
        g = a * a;
    } else {
        g = angle * angle;
    }
    NUX_CNODE *fail = nullptr;
    int r;
    if (mode == -1 && s->rat) {
        /* Homogeneous control points, tested as a polynomial spline. */
        NUX_SPLINE *h = copy_of(s);
        if (!h)
            return -1;
        nux_bs_to_hom(h);
        // Nodes of the copy correspond to those of s by position, so the start is translated by
        // index, and a failing node is translated back the same way before the copy is deleted.
        NUX_CNODE *hn = step(h->node0, node_index(s, nd));
        NUX_CNODE *hfail = nullptr;
        r = c1_walk(h, hn, g, 0, true, &hfail);
        if (!r)
            fail = step(s->node0, node_index(h, hfail));
        del(h);
    } else {
        r = c1_walk(s, nd, g, mode == 1 ? 1 : 0, false, &fail);
    }
    if (!r) {
        s->node = fail;
        return 0;
    }
    s->node = entry;
    return 1;
}

NUX_SPLINE *nux_bs_der(NUX_SPLINE *s)
{
    if (!s || !s->node0 || !s->noden || s->m < 1)
        return nullptr;
    if (s->n >= 2) {
        // The search must begin at the first node to find the earliest break. The caller's cursor
        // is not kept: a spline of two or more intervals comes back with its cursor at node0.
        s->node = s->node0;
        const int c1 = nux_q_bs_c1(s, 0.0, -1);
        if (c1 < 0)
            return nullptr;
        // A spline that is not C1 has no single continuous derivative. It is split at the first
        // break and each part is differentiated, so the result is a list linked through next: a
        // polyline with two real corners gives three splines.
        if (c1 == 0) {
            const double x = *s->node->t;
            s->node = s->node0;
            NUX_SPLINE *rest = copy_of(s);
            if (!rest)
                return nullptr;
            rest->form = nux_q_bsp(rest, NUX_tol_knot, NUX_tol_dist) == 2 ? 2 : 0;
            NUX_SPLINE *front = nullptr;
            if (nux_bs_split(rest, x, &front) != NUX_SPLIT_DONE || !front) {
                del(rest);
                return nullptr;
            }
            front->next = front->prev = front;
            front->form = nux_q_bsp(front, NUX_tol_knot, NUX_tol_dist) == 2 ? 2 : 0;
            // The break was the first one, so the front part yields a single spline. The rest may
            // break again and returns a list, which is hung behind it; the recursion ends because
            // each split leaves fewer joints.
            NUX_SPLINE *a = nux_bs_der(front);
            NUX_SPLINE *b = a ? nux_bs_der(rest) : nullptr;
            del(front);
            del(rest);
            if (!a || !b) {
                if (a)
                    nux_db_bs_lpn(&a, 1);
                for (NUX_SPLINE *p = b; p;) {
                    // The successor is read before del, which overwrites the links.
                    NUX_SPLINE *nx = p->next;
                    del(p);
                    p = nx;
                }
                return nullptr;
            }
            a->next = b;
            b->prev = a;
            return a;
        }
    }
    const int d = s->dim;
    if (!s->rat) {
        NUX_SPLINE *r = poly_der(s);
        finish(r);
        return r;
    }
    /* Quotient rule over the homogeneous numerator X and weight W. */
    NUX_SPLINE *H = copy_of(s);
    if (!H)
        return nullptr;
    nux_bs_to_hom(H);
    nux_bs_changed(H, NUX_CHG_DIM);
    // Declaring the homogeneous copy polynomial with one more dimension lets poly_der
    // differentiate numerator and weight together as ordinary coordinates.
    H->rat = 0;
    H->dim = d + 1;
    NUX_SPLINE *Hd = poly_der(H);
    NUX_SPLINE *X = component(H, 0, d), *W = component(H, d, 1);
    NUX_SPLINE *Xd = Hd ? component(Hd, 0, d) : nullptr, *Wd = Hd ? component(Hd, d, 1) : nullptr;
    NUX_SPLINE *res = nullptr;
    NUX_SPLINE *A = (W && Xd) ? nux_bs_times_bs(W, Xd) : nullptr;
    NUX_SPLINE *B = (Wd && X) ? nux_bs_times_bs(Wd, X) : nullptr;
    // Numerator W X' - W' X, divided below by W squared. With X = 6, W = 2, X' = 4 and W' = 1 this
    // is (2 * 4 - 1 * 6) / 4 = 0.5.
    NUX_SPLINE *N = (A && B) ? nux_bs_minus_bs(A, B) : nullptr;
    NUX_SPLINE *W2 = W ? nux_bs_times_bs(W, W) : nullptr;
    if (N && W2)
        res = quotient(N, W2, d);
    // The true dimension and rat flag are put back before deletion, so that the spline is released
    // with the layout it was built with.
    H->rat = -1;
    H->dim = d;
    del(H);
    del(Hd);
    del(X);
    del(W);
    del(Xd);
    del(Wd);
    del(A);
    del(B);
    del(N);
    del(W2);
    finish(res);
    return res;
}

} // extern "C"
