/* Zeros of scalar B-splines: span tests on control values, Bezier root
 * isolation through the roots of the derivative, safeguarded refinement. */
#include "NurbsKernel/C/curves/nux_zero.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"

using namespace nuxfit;

namespace {

/* de Casteljau value (and first derivative) of b[0..k] at u. */
double bez_value(const double *b, int k, double u, double *deriv = nullptr)
{
    if (k < 0) {  // no coefficients: the zero polynomial
        if (deriv)
            *deriv = 0.0;
        return 0.0;
    }
    Buf<double, 64> w((size_t)k + 1);
    for (int i = 0; i <= k; ++i)
        w[(size_t)i] = b[i];
    for (int r = 1; r <= k; ++r) {
        // Before the last round two values remain, and k times their difference is the derivative.
        // For b = (0, 0, 1) at u = 0.5 they are 0 and 0.5, so the derivative is 1 and the value
        // 0.25.
        if (r == k && deriv)
            *deriv = k * (w[1] - w[0]);
        for (int i = 0; i <= k - r; ++i)
            w[(size_t)i] = (1 - u) * w[(size_t)i] + u * w[(size_t)i + 1];
    }
    if (k == 0 && deriv)
        *deriv = 0.0;
    return w[0];
}

/* Root of the Bezier polynomial in [x0, x1] where it changes sign: Newton
 * steps kept inside the bracket, bisection otherwise. */
double refine(const double *b, int k, double x0, double x1)
{
    // The caller must pass ends with opposite signs or with a zero at one of them. An exact zero
    // at an end is returned at once.
    double f0 = bez_value(b, k, x0), f1 = bez_value(b, k, x1);
    if (f0 == 0.0)
        return x0;
    if (f1 == 0.0)
        return x1;
    const double h = NUX_tol_mach / 2;
    // Derived from the number of halvings needed to reach the relative precision h, with a floor
    // of 60. The loop is capped at four times this.
    const int L = std::max((int)std::ceil(std::fabs(std::log2(h))) + 10, 60);
    double x = x1, fx = f1, prev_step = x1 - x0;
    for (int it = 0; it < 4 * L; ++it) {
        double d = 0.0;
        fx = bez_value(b, k, x, &d);
        if (fx == 0.0)
            return x;
        // x replaces the end whose sign it shares, so the root stays bracketed.
        if ((fx < 0) == (f0 < 0)) {
            x0 = x;
            f0 = fx;
        } else {
            x1 = x;
            f1 = fx;
        }
        double xn;
        // A Newton step is taken only if it is at most half the previous step. With prev_step 0.5,
        // d = 2 and fx = 0.6, 1.2 exceeds 1.0 and the bracket is halved instead.
        if (d != 0.0 && std::fabs(2 * fx) <= std::fabs(prev_step * d)) {
            xn = x - fx / d;
            if (!(xn > x0 && xn < x1))
                xn = 0.5 * (x0 + x1);
        } else {
            xn = 0.5 * (x0 + x1);
        }
        prev_step = xn - x;
        x = xn;
        // The tiny constant keeps the bound above zero when x is 0.
        if (std::fabs(prev_step) <= std::fabs(x) * h || x1 - x0 <= std::fabs(x) * h + 1e-300)
            break;
    }
    return std::fabs(f0) < std::fabs(bez_value(b, k, x)) ? x0 : x;
}

/* Roots of b[0..k] in [0, 1], increasing. */
void isolate(const double *bin, int k, std::vector<double> &roots)
{
    // Works on a copy, because the degree reductions below overwrite coefficients.
    Buf<double, 32> b((size_t)k + 1);
    for (int i = 0; i <= k; ++i)
        b[(size_t)i] = bin[i];
    // A zero third difference means the cubic is really a quadratic, so it is rewritten with three
    // coefficients. (0, 0, 1, 3) becomes (0, 0, 3).
    if (k == 3 && 3 * (b[2] - b[1]) + (b[0] - b[3]) == 0.0) {
        b[1] = (3 * (b[2] + b[1]) - b[0] - b[3]) / 4;
        b[2] = b[3];
        k = 2;
    }
    // A zero second difference means a straight line, and the middle coefficient is dropped: (1,
    // 0, -1) becomes (1, -1).
    if (k == 2 && b[0] - 2 * b[1] + b[2] == 0.0) {
        b[1] = b[2];
        k = 1;
    }
    // The polynomial starts at its first coefficient, so a 0 there is a root at exactly u = 0.
    if (b[0] == 0.0) {
        roots.push_back(0.0);
        int first = 1;
        while (first <= k && b[(size_t)first] == 0.0)
            ++first;
        bool opposite = false;
        if (first <= k)
            for (int i = first + 1; i <= k; ++i)
                if ((b[(size_t)i] > 0) != (b[(size_t)first] > 0) && b[(size_t)i] != 0.0)
                    opposite = true;
        if (k == 1 || !opposite)
            return;
    }
    if (k == 1) {
        if (b[1] == 0.0) {
            if (b[0] != 0.0)
                roots.push_back(1.0);
        } else if (b[0] != 0.0 && (b[0] > 0) != (b[1] > 0)) {
            // Where the line crosses zero: for (1, -3) this is 1 / 4 = 0.25.
            roots.push_back(b[0] / (b[0] - b[1]));
        }
        return;
    }
    if (k < 1)
        return;
    // The differences are the derivative's coefficients without the factor k, which does not move
    // its roots.
    std::vector<double> d((size_t)k), dr;
    for (int i = 0; i < k; ++i)
        d[(size_t)i] = b[(size_t)i + 1] - b[(size_t)i];
    // Between neighbouring roots of the derivative the polynomial is monotone, so each such
    // interval holds at most one root and a sign test at its ends is enough. The recursion ends at
    // degree 1.
    isolate(d.data(), k - 1, dr);
    std::vector<double> brk;
    for (double r : dr)
        if (r > 0.0 && r < 1.0)
            brk.push_back(r);
    // Closes the last interval, so the stretch after the last turning point is tested too.
    brk.push_back(1.0);
    double xprev = 0.0, fprev = b[0];
    for (double x : brk) {
        const double f = bez_value(b.p, k, x);
        // Catches a root that touches zero without a sign change. (1, -1, 1) has its turning point
        // at 0.5 with value 0 there.
        if (f == 0.0) {
            if (roots.empty() || roots.back() != x)
                roots.push_back(x);
        } else if (fprev != 0.0 && (f > 0) != (fprev > 0)) {
            roots.push_back(refine(b.p, k, xprev, x));
        }
        xprev = x;
        fprev = f;
    }
}

// Sign of a, or of b when a is 0; -99 means that neither decides. Used with a slope and a second
// difference.
int sgn_or(double a, double b)
{
    if (a > 0)
        return 1;
    if (a < 0)
        return -1;
    if (b > 0)
        return 1;
    if (b < 0)
        return -1;
    return -99;
}

// Collects the records in order of parameter. It has no destructor: the head is handed to the
// caller, who then owns the records.
struct List {
    NUX_BSPT *head = nullptr, *tail = nullptr;
    NUX_BSPT *add(double t, int where, int order, int isolated, int sb, int sa)
    {
        // Passing the tail links the new record behind it without a walk along the list.
        NUX_BSPT *r = nux_bld_bspt(tail);
        if (!head)
            head = r;
        tail = r;
        r->t = t;
        r->where = where;
        r->order = order;
        r->isolated = isolated;
        r->sign_before = sb;
        r->sign_after = sa;
        return r;
    }
    // Releases the record, so its next pointer must be read before the call.
    void remove(NUX_BSPT *r)
    {
        if (r->prev)
            r->prev->next = r->next;
        else
            head = r->next;
        if (r->next)
            r->next->prev = r->prev;
        else
            tail = r->prev;
        void *v = r;
        nux_dal_mem(&v, (int)sizeof(NUX_BSPT));
    }
};

} // namespace

// any may be any record of a list, as the new one goes to the end. Null starts a new list.
NUX_BSPT *nux_bld_bspt(NUX_BSPT *any)
{
    NUX_BSPT *r = alloc_zero<NUX_BSPT>(1);
    if (any) {
        while (any->next)
            any = any->next;
        any->next = r;
        r->prev = any;
    }
    return r;
}

int nux_db_bspt(NUX_BSPT **list)
{
    if (!list || !*list)
        return 1;
    NUX_BSPT *r = *list;
    // The caller may hold any record: going back to the first one releases the whole list.
    while (r->prev)
        r = r->prev;
    while (r) {
        NUX_BSPT *n = r->next;
        release(r, 1);
        r = n;
    }
    *list = nullptr;
    return 0;
}

// Control values within e of zero count as zero. An isolated zero gives one record, a stretch of
// zeros gives two, for its start and end. The caller owns the returned list; null means no zeros
// or unusable input.
NUX_BSPT *nux_zeros_bs_tol(NUX_SPLINE *src, double e)
{
    if (!src || !src->node0 || !src->noden || src->dim != 1 || src->m < 1)
        return nullptr;
    if (e < 0)
        e = 0;
    const int m = src->m;
    // The search runs on a non-rational copy, which leaves src and its cursor alone and is needed
    // until the orders are computed.
    NUX_SPLINE *w = nux_bld_bskn(src, 1, nullptr, nullptr, 0, 0, 0, 0.0);
    if (!w)
        return nullptr;
    double lo = 0, hi = 0;
    {
        const NUX_CNODE *s = src->node0;
        NUX_CNODE *d = w->node0;
        for (int i = 0; i < src->n + m && s && d; ++i, s = s->next, d = d->next) {
            double v = s->Pw[0];
            // Zeros of a rational spline are those of its numerator. With rat 1 value and weight
            // are stored apart, so value 3 with weight 2 gives the coefficient 6.
            if (src->rat == 1)
                v *= s->Pw[1];
            d->Pw[0] = v;
            if (i == 0 || v < lo)
                lo = v;
            if (i == 0 || v > hi)
                hi = v;
        }
    }
    const double t0 = *w->node0->t, tn = *w->noden->t;
    List L;
    // The spline stays within the range of its control values, so a range clear of zero rules out
    // any root.
    if (lo > e || hi < -e) {
        nux_delete(&w);
        return nullptr;
    }
    if (lo >= -e && hi <= e) {
        L.add(t0, -2, 2, 0, -99, -99);
        L.add(tn, 2, 2, 0, -99, -99);
        nux_delete(&w);
        return L.head;
    }
    const bool one_bezier = w->n == 1;
    std::vector<double> bz((size_t)m + 1);
    // These pointers refer into bz, so bz must not be resized from here on.
    std::vector<double *> bp((size_t)m + 1);
    for (int i = 0; i <= m; ++i)
        bp[(size_t)i] = &bz[(size_t)i];
    std::vector<double> roots;
    for (NUX_CNODE *nd = w->node0; nd && nd != w->noden; nd = nd->next) {
        if (nd->t == nd->next->t)
            continue;
        const double a = *nd->t, b = *nd->next->t;
        // where tells the place of a record: -2 and 2 for the start and end of the spline, -1 and
        // 1 for the start and end of a span at an interior knot, 0 inside a span.
        const int wa = nd == w->node0 ? -2 : -1;
        const int wb = nd->next == w->noden ? 2 : 1;
        w->node = nd;
        if (nux_bs_sp_to_Bez_ary(w, bp.data(), 1) != 0)
            continue;
        double blo = bz[0], bhi = bz[0];
        for (double v : bz) {
            blo = std::min(blo, v);
            bhi = std::max(bhi, v);
        }
        const double eps = (b - a) * NUX_tol_mach;
        // A stretch of zeros replaces an isolated root that the previous span recorded at the same
        // knot, so the point is not reported twice.
        auto interval = [&]() {
            if (L.tail && L.tail->isolated && L.tail->t == a)
                L.remove(L.tail);
            L.add(a, wa, 2, 0, -99, -99);
            L.add(b, wb, 2, 0, -99, -99);
        };
        roots.clear();
        bool isolate_roots = false;
        if (one_bezier) {
            if (blo >= -e && bhi <= e) {
                interval();
                continue;
            }
            isolate_roots = true;
        } else if (blo >= -e && bhi <= e) {
            interval();
            continue;
        } else if (blo > e || bhi < -e) {
            // The values reach the tolerance band from one side. If no inner coefficient is near
            // zero, just the ends can be roots. With e = 1e-6, (2, 1, 1e-9) gives the root u = 1,
            // although the polynomial does not quite reach zero.
            continue;
        } else if (std::fabs(blo) <= e || std::fabs(bhi) <= e) {
            bool inner = false;
            for (int i = 1; i < m; ++i)
                if (std::fabs(bz[(size_t)i]) <= e)
                    inner = true;
            if (inner) {
                isolate_roots = true;
            } else {
                if (std::fabs(bz[0]) <= e)
                    roots.push_back(0.0);
                if (std::fabs(bz[(size_t)m]) <= e)
                    roots.push_back(1.0);
            }
        } else {
            isolate_roots = true;
        }
        if (isolate_roots)
            isolate(bz.data(), m, roots);
        /* signs of f' and f'' at the ends from the coefficients */
        const double d0 = m >= 1 ? bz[1] - bz[0] : 0.0;
        const double s0 = m >= 2 ? bz[0] - 2 * bz[1] + bz[2] : 0.0;
        const double d1 = m >= 1 ? bz[(size_t)m] - bz[(size_t)m - 1] : 0.0;
        const double s1 = m >= 2 ? bz[(size_t)m] - 2 * bz[(size_t)m - 1] + bz[(size_t)m - 2] : 0.0;
        for (size_t q = 0; q < roots.size(); ++q) {
            const double u = roots[q];
            double t;
            int where;
            if (u <= 0.0) {
                t = a;
                where = wa;
            } else if (u >= 1.0) {
                t = b;
                where = wb;
            } else {
                t = a + (b - a) * u;
                where = 0;
                // Roots very close to a knot are moved onto it. The exact comparisons of t with a,
                // b and the previous record rely on this.
                if (t - a <= eps) {
                    t = a;
                    where = wa;
                } else if (b - t <= eps) {
                    t = b;
                    where = wb;
                }
            }
            /* found already from the span that ends here */
            if (L.tail && L.tail->t == t && (where == -1 || where == wa))
                continue;
            // Between two roots the sign holds, so a later root takes it from the record before.
            // At the start of a span a rising slope means negative before; with zero slope the
            // second difference decides.
            int sb;
            if (q > 0 && L.tail)
                sb = L.tail->sign_after;
            else if (t == a)
                sb = d0 > 0 ? -1 : d0 < 0 ? 1 : (s0 > 0 ? 1 : s0 < 0 ? -1 : -99);
            else
                sb = bz[0] > 0 ? 1 : -1;
            int sa;
            if (q + 1 < roots.size()) {
                // Halfway to the next root the polynomial has the sign it takes after this one.
                const double fm = bez_value(bz.data(), m, 0.5 * (u + roots[q + 1]));
                sa = fm > 0 ? 1 : fm < 0 ? -1 : -99;
            } else if (t != b) {
                sa = bz[(size_t)m] > 0 ? 1 : -1;
            } else {
                // At the end of the span the polynomial is thought of as continued: a rising slope
                // means positive after.
                sa = sgn_or(d1, s1);
            }
            L.add(t, where, 0, 1, sb, sa);
        }
    }
    /* join intervals that meet at an interior knot */
    for (NUX_BSPT *r = L.head; r && r->next;) {
        NUX_BSPT *n = r->next;
        // Removing the end of one stretch and the start of the next leaves the outer records.
        // Stretches from 0 to 1 and 1 to 2 become one from 0 to 2.
        if (!r->isolated && r->where == 1 && !n->isolated && n->where == -1 && n->t == r->t) {
            NUX_BSPT *after = n->next;
            L.remove(r);
            L.remove(n);
            r = after;
        } else {
            r = n;
        }
    }
    /* order of contact */
    for (NUX_BSPT *r = L.head; r; r = r->next) {
        if (!r->isolated || r->order != 0)
            continue;
        double f[3] = {0, 0, 0};
        double *out[3] = {&f[0], &f[1], &f[2]};
        // Records at the end of a span are evaluated from the left and the others from the right,
        // so the derivatives come from the span where the root was found.
        const int side = r->where >= 1 ? -1 : 1;
        if (nux_eval1_n(r->t, w, side, 2, out) < 0)
            continue;
        // Order 0 is a crossing with a slope, 1 has zero slope, 2 also a zero second derivative.
        // (t - 0.5)^2 gets order 1. If the evaluation fails the order stays 0.
        if (std::fabs(f[1]) <= NUX_tol_machsqrt)
            r->order = std::fabs(f[2]) <= NUX_tol_machsqrt ? 2 : 1;
    }
    nux_delete(&w);
    return L.head;
}

// Derives the tolerance from the spread of the same numerator values the search uses. Values from
// -3 to 5 give 8 times the square root of NUX_tol_mach; a spread below 1 counts as 1.
NUX_BSPT *nux_zeros_bs(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0)
        return nullptr;
    double lo = 0, hi = 0;
    const NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < bs->n + bs->m && nd; ++i, nd = nd->next) {
        double v = nd->Pw[0];
        if (bs->rat == 1)
            v *= nd->Pw[1];
        if (i == 0 || v < lo)
            lo = v;
        if (i == 0 || v > hi)
            hi = v;
    }
    return nux_zeros_bs_tol(bs, std::sqrt(NUX_tol_mach) * std::max(1.0, hi - lo));
}
