// Extremes of a spline in a direction. Each span is examined in Bezier form
// as a one-dimensional spline h = P.D; its pieces of constant behaviour are
// strung together along the spline, and a record is made wherever the
// behaviour changes, so an extreme on a knot is recorded once.
#include "NurbsKernel/C/queries/nux_extdir.h"

#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace nux_extdir_impl {

int ed_sign(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }

/* Real value and weight of the control points of a one-dimensional Bezier. */
void ed_values(const NUX_SPLINE *b, std::vector<double> &h, std::vector<double> &w)
{
    h.clear();
    w.clear();
    const NUX_CNODE *nd = b->node0;
    for (int i = 0; i <= b->m && nd; ++i, nd = nd->next) {
        const double wi = b->rat ? nd->Pw[1] : 1.0;
        // With rat -1 the stored coordinate already carries its weight and is divided by it: Pw
        // {6, 2} gives the value 3 and the weight 2. For another non-zero rat the value is 6.
        h.push_back(b->rat == -1 ? nd->Pw[0] / wi : nd->Pw[0]);
        w.push_back(wi);
    }
}

/* Power coefficients on [0, 1] of the Bernstein coefficients b. */
std::vector<double> ed_to_power(const std::vector<double> &b)
{
    // c[k] is C(m, k) times the k-th forward difference of b, so {1, 3, 2} becomes 1 + 4x - 3x^2.
    // Both binomials are updated from the previous one, multiplying before dividing so that the
    // quotient stays a whole number.
    const int m = static_cast<int>(b.size()) - 1;
    std::vector<double> c(b.size(), 0.0);
    double cmk = 1.0; // C(m, k)
    for (int k = 0; k <= m; ++k) {
        double s = 0.0, cki = 1.0; // C(k, i)
        for (int i = 0; i <= k; ++i) {
            s += ((k - i) % 2 ? -1.0 : 1.0) * cki * b[static_cast<size_t>(i)];
            cki = cki * (k - i) / (i + 1);
        }
        c[static_cast<size_t>(k)] = cmk * s;
        cmk = cmk * (m - k) / (k + 1);
    }
    return c;
}

std::vector<double> ed_deriv(const std::vector<double> &c)
{
    std::vector<double> d;
    for (size_t i = 1; i < c.size(); ++i)
        d.push_back(static_cast<double>(i) * c[i]);
    // A constant still yields one zero coefficient, because ed_mul sizes its result as a.size() +
    // b.size() - 1 and needs both factors non-empty.
    if (d.empty())
        d.push_back(0.0);
    return d;
}

std::vector<double> ed_mul(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> r(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

/* A stretch of the spline with one behaviour: 1 up, -1 down, 0 flat. */
struct EdPiece {
    double a, b;
    int dir;
};

// Nodes of a multiple knot share one t pointer, so pointers are compared and not values. The last
// node of the run is the one from which a span leads on.
NUX_CNODE *ed_run_end(NUX_CNODE *n)
{
    while (n && n->next && n->next->t == n->t)
        n = n->next;
    return n;
}

// An interior knot belongs to the span on its right, while the last knot falls back to the span
// before it: with knots 0, 1, 2, both t = 1 and t = 2 give the node at 1. A t before the first
// knot gives the first span.
NUX_CNODE *ed_span_at(NUX_SPLINE *bs, double t)
{
    NUX_CNODE *S = ed_run_end(bs->node0);
    for (;;) {
        NUX_CNODE *n = S->next;
        if (!n || n->t == bs->noden->t || *n->t > t || !n->next)
            return S;
        S = ed_run_end(n);
    }
}

NUX_BS_PT *ed_add(NUX_BS_PT **ring, NUX_SPLINE *bs, double t, int before, int after)
{
    NUX_BS_PT *r = static_cast<NUX_BS_PT *>(nux_al_mem(static_cast<int>(sizeof(NUX_BS_PT))));
    r->bs = bs;
    r->t = t;
    r->before = before;
    r->after = after;
    r->node = ed_span_at(bs, t);
    if (!*ring) {
        r->next = r->prev = r;
        *ring = r;
    } else {
        // The head's prev is the tail, so records stay in the order they are added; the caller has
        // to add them by increasing parameter.
        NUX_BS_PT *last = (*ring)->prev;
        r->prev = last;
        r->next = *ring;
        last->next = r;
        (*ring)->prev = r;
    }
    return r;
}

} // namespace nux_extdir_impl

extern "C" {

void nux_ext_Bez(NUX_SPLINE *bez, double *values, int *before, int *after, int *count)
{
    using namespace nux_extdir_impl;
    if (count)
        *count = 0;
    if (!bez || !values || !before || !after || !count || !bez->node0 || !bez->noden || bez->m < 1)
        return;
    const int m = bez->m;
    const double t0 = *bez->node0->t, t1 = *bez->noden->t;
    std::vector<double> h, w;
    ed_values(bez, h, w);
    if (static_cast<int>(h.size()) != m + 1)
        return;
    int first = 0, last = 0, s0 = 0, sm = 0;
    for (int i = 0; i < m; ++i) {
        const int s = nux_sign_tol(h[static_cast<size_t>(i + 1)] - h[static_cast<size_t>(i)], NUX_tol_dist);
        if (i == 0)
            s0 = s;
        if (i == m - 1)
            sm = s;
        if (s && !first)
            first = s;
        if (s)
            last = s;
    }
    values[0] = t0;
    before[0] = -4;
    if (!first) {
        values[1] = t1;
        after[0] = 0;
        before[1] = 0;
        after[1] = -4;
        *count = 2;
        return;
    }
    // A flat end leg means that the derivative vanishes there, so the direction comes from the
    // nearest leg that moves and is coded 2 or -2. For h = {0, 0, 1} the start is 2 and the end is
    // 1.
    const int start = s0 ? s0 : 2 * first, end = sm ? sm : 2 * last;
    after[0] = start;
    int n = 1;
    if (m > 1) {
        std::vector<double> X(h.size()), roots;
        for (size_t i = 0; i < h.size(); ++i)
            X[i] = h[i] * w[i];
        const std::vector<double> Xp = ed_to_power(X), Wp = ed_to_power(w);
        std::vector<double> N;
        // Stationary points are the zeros of X'W - XW', the numerator of the derivative of X / W.
        // The leading terms of the two products cancel, which leaves a degree of at most 2m - 2.
        if (bez->rat) {
            const std::vector<double> a = ed_mul(ed_deriv(Xp), Wp), b = ed_mul(Xp, ed_deriv(Wp));
            N.resize(std::max(a.size(), b.size()), 0.0);
            for (size_t i = 0; i < a.size(); ++i)
                N[i] += a[i];
            for (size_t i = 0; i < b.size(); ++i)
                N[i] -= b[i];
        } else {
            N = ed_deriv(Xp);
        }
        double big = 0.0;
        for (double c : N)
            big = std::max(big, std::fabs(c));
        // Top coefficients lost in rounding are cut, relative to the largest one, so the root
        // finder is given the true degree.
        while (N.size() > 1 && std::fabs(N.back()) <= NUX_tol_mach10 * big)
            N.pop_back();
        roots.assign(N.size() + 1, 0.0);
        const int nr = nux_ply_zero(N.data(), static_cast<int>(N.size()) - 1, 0.0, 0, 1.0, 0, roots.data());
        roots.resize(nr > 0 ? static_cast<size_t>(nr) : 0);
        // Sorting comes first because std::unique compares neighbours and the end tests below look
        // at front and back.
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end(),
                                [](double x, double y) { return std::fabs(x - y) <= 1e-12; }),
                    roots.end());
        // An end coded 2 or -2 is itself stationary, and its root turns up again near 0; kept, it
        // would add a second entry at the same place. For {0, 0, 1} the derivative is 2x and its
        // root 0 is dropped here.
        if (!roots.empty() && (start == 2 || start == -2) && roots.front() < 0.00001)
            roots.erase(roots.begin());
        if (!roots.empty() && (end == 2 || end == -2) && roots.back() > 0.99999)
            roots.pop_back();
        // At most 2m - 2 interior roots are taken, so with both ends no more than 2m entries are
        // written.
        const int cap = 2 * m - 1;
        std::vector<double> hv;
        hv.push_back(h.front());
        for (double r : roots) {
            if (n >= cap)
                break;
            values[n] = t0 + r * (t1 - t0);
            hv.push_back(nux_horner1(Xp.data(), m, r) / nux_horner1(Wp.data(), m, r));
            ++n;
        }
        hv.push_back(h.back());
        // hv holds the end values and the value at each root, so neighbours tell the direction
        // between them. A stationary point that does not turn gets the same code on both sides,
        // and nux_ext_dir_bs merges it away.
        for (int k = 1; k < n; ++k) {
            before[k] = 2 * ed_sign(hv[static_cast<size_t>(k)] - hv[static_cast<size_t>(k - 1)]);
            after[k] = 2 * ed_sign(hv[static_cast<size_t>(k + 1)] - hv[static_cast<size_t>(k)]);
        }
    }
    values[n] = t1;
    before[n] = end;
    after[n] = -4;
    *count = n + 1;
}

// k equal to dim selects the weight of a rational spline. A node chain that ends early lowers the
// reported degree.
void nux_pow_select_coeff(NUX_SPLINE *pow, int k, double *coeff, int *n)
{
    if (n)
        *n = -1;
    if (!pow || !coeff || !n || !pow->node0 || k < 0 || k >= pow->dim + (pow->rat ? 1 : 0))
        return;
    const NUX_CNODE *nd = pow->node0;
    int i = 0;
    for (; i <= pow->m && nd && nd->Pw; ++i, nd = nd->next)
        coeff[i] = nd->Pw[k];
    *n = i - 1;
}

void nux_db_bs_pt(NUX_BS_PT **ring)
{
    if (!ring || !*ring)
        return;
    NUX_BS_PT *r = *ring;
    // Opening the ring at its tail gives the walk a null to stop at.
    r->prev->next = nullptr;
    while (r) {
        NUX_BS_PT *nx = r->next;
        void *p = r;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_BS_PT)));
        r = nx;
    }
}

void nux_ext_dir_bs(const double *D, NUX_SPLINE *bs, NUX_BS_PT **ring, int *err)
{
    using namespace nux_extdir_impl;
    if (err)
        *err = 0;
    if (!ring)
        return;
    *ring = nullptr;
    if (!D || !bs || !bs->node0 || !bs->noden || bs->m < 1)
        return;
    const int m = bs->m, dim = bs->dim;
    // The conversion works on the span at the cursor, so the cursor is moved along the spline and
    // has to be put back before the failure return as well.
    NUX_CNODE *keep = bs->node;
    std::vector<EdPiece> pieces;
    std::vector<double> values(static_cast<size_t>(2 * m + 1));
    std::vector<int> bef(values.size()), aft(values.size());
    bool failed = false;
    for (NUX_CNODE *S = ed_run_end(bs->node0); S && S->next;) {
        if (*S->next->t > *S->t) {
            bs->node = S;
            NUX_SPLINE *b = nux_bs_sp_to_Bez(bs, nullptr);
            NUX_SPLINE *hb = b ? nux_Bez_get(m, b->rat, b->ctype, 1) : nullptr;
            if (!b || !hb) {
                failed = true;
                if (b)
                    nux_Bez_ret(&b);
                break;
            }
            // h = P.D on the span, with the weights as they are stored.
            hb->rat = b->rat;
            *hb->node0->t = *b->node0->t;
            *hb->noden->t = *b->noden->t;
            // The dot product is linear, so weighted coordinates give a weighted h and plain ones
            // a plain h; the weight moves from index dim to index 1.
            const NUX_CNODE *src = b->node0;
            NUX_CNODE *dst = hb->node0;
            for (int i = 0; i <= m && src && dst; ++i, src = src->next, dst = dst->next) {
                double s = 0.0;
                for (int c = 0; c < dim; ++c)
                    s += src->Pw[c] * D[c];
                dst->Pw[0] = s;
                if (b->rat)
                    dst->Pw[1] = src->Pw[dim];
            }
            int count = 0;
            nux_ext_Bez(hb, values.data(), bef.data(), aft.data(), &count);
            // The after code at the start of each stretch decides its behaviour; taking the sign
            // makes 2 and 1 equal, so they can merge.
            for (int k = 0; k + 1 < count; ++k) {
                const int a = aft[static_cast<size_t>(k)];
                pieces.push_back({values[static_cast<size_t>(k)], values[static_cast<size_t>(k + 1)],
                                  a > 0 ? 1 : (a < 0 ? -1 : 0)});
            }
            nux_Bez_ret(&hb);
            nux_Bez_ret(&b);
        }
        if (S->next->t == bs->noden->t)
            break;
        S = ed_run_end(S->next);
    }
    bs->node = keep;
    if (failed) {
        if (err)
            *err = 1;
        return;
    }
    // Stretches too short to carry a behaviour join their neighbour; equal
    // neighbours merge.
    std::vector<EdPiece> run;
    for (const EdPiece &p : pieces) {
        if (p.b - p.a < NUX_tol_knot && !run.empty()) {
            run.back().b = p.b;
            continue;
        }
        if (!run.empty() && run.back().dir == p.dir) {
            run.back().b = p.b;
            continue;
        }
        // A short first stretch has no predecessor to join, so it keeps its start and takes the
        // end and behaviour of the next one.
        if (!run.empty() && run.back().b - run.back().a < NUX_tol_knot) {
            run.back() = {run.back().a, p.b, p.dir};
            if (run.size() > 1 && run[run.size() - 2].dir == p.dir) {
                run[run.size() - 2].b = p.b;
                run.pop_back();
            }
            continue;
        }
        run.push_back(p);
    }
    if (run.empty())
        return;
    const int form = nux_get_form_bs(bs);
    const bool closed = form == 1 || form == 2;
    // The seam of a closed spline is recorded at its start parameter if the behaviour changes
    // across it. A closed spline with one behaviour all round leaves the ring null.
    if (closed) {
        if (run.back().dir != run.front().dir)
            ed_add(ring, bs, run.front().a, run.back().dir, run.front().dir);
    } else {
        ed_add(ring, bs, run.front().a, 3, run.front().dir);
    }
    // For an open spline going up on [0, 1] and down on [1, 2] the records are t = 0 with codes 3
    // and 1, t = 1 with 1 and -1, and t = 2 with -1 and 3.
    for (size_t i = 0; i + 1 < run.size(); ++i)
        ed_add(ring, bs, run[i].b, run[i].dir, run[i + 1].dir);
    if (!closed)
        ed_add(ring, bs, run.back().b, run.back().dir, 3);
}

} // extern "C"
