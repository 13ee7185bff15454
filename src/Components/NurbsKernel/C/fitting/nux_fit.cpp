/* Least-squares fits of B-splines: one-shot solves over the constrained
 * least-squares system and the adaptive knot-refining fitters. */
#include "NurbsKernel/C/fitting/nux_fit.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_clspcrv.h"

using namespace nuxfit;

namespace {

/* Smoothing rows over m samples per span (first and second derivative). */
void smoothing_rows(NUX_MVLS *s, NUX_SPLINE *bs, int N, double a, double b)
{
    const int m = bs->m, n = bs->n > 0 ? bs->n : 1;
    // A weight near zero drops its rows altogether, and a spline of degree 1 has no second
    // derivative to smooth.
    const bool use1 = a > 1e-20;
    const bool use2 = b > 1e-20 && m > 1;
    if (!use1 && !use2)
        return;
    // The weight grows with the number of data rows, so that smoothing keeps its share against
    // them, and falls with the number of spans. With a = 0.02, N = 99, n = 10 and m = 3 it is 0.02
    // * 1e-4 * 100 / 90, about 2.2e-6. The + 1 keeps it above zero when there are no points.
    const double ea = a * 1e-4 * (N + 1) / ((double)n * m * m);
    const double eb = b * 1e-4 * (N + 1) / ((double)n * m * m * m);
    NUX_HAZE1 it;
    nux_haze_bs_init(bs, m, &it, 1);
    const int o1[1] = {1}, o2[1] = {2};
    while (nux_haze_bs(&it) != 0) {
        const double t[1] = {it.t};
        int st = 0;
        if (use1)
            nux_mvls_sc_dp(s, 1.0, nullptr, 0, t, o1, ea * it.step, &st);
        if (use2)
            nux_mvls_sc_dp(s, 1.0, nullptr, 0, t, o2, eb * it.step, &st);
    }
}

bool any(const double *const *a, int n)
{
    if (!a)
        return false;
    for (int i = 0; i < n; ++i)
        if (a[i])
            return true;
    return false;
}

inline double t_start(const NUX_SPLINE *bs) { return *bs->node0->t; }
inline double t_end(const NUX_SPLINE *bs) { return *bs->noden->t; }

/* A hard row that was not added although its condition does not hold. */
inline bool refused(int st) { return st >= 2; }

} // namespace

// Overwrites the control points of bs and keeps its knots. P0, P1, D0 and D1 are optional hard end
// conditions, while the N points pull softly with weight 1. Returns 0 on success and 1 for any
// failure.
int nux_bs_lsq_fit_1(NUX_SPLINE *bs, int N, const double *points, const double *params,
                     const double *P0, const double *D0, const double *P1, const double *D1,
                     double a, double b)
{
    if (!bs || !bs->node0 || (N > 0 && (!points || !params)))
        return 1;
    const int dim = bs->dim, m = bs->m, n = bs->n;
    // Direction rows tie the coordinates of a control point together, so they need model 0, where
    // each coordinate is an unknown of its own. Without them one unknown stands for the whole
    // point.
    const int model = (D0 || D1) ? 0 : 1;
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(bs, model, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return 1;
    }
    const bool cs = nux_q_bs_msek(bs, 0) != 0, ce = nux_q_bs_msek(bs, 1) != 0;
    // With a full multiple knot at the end, the curve starts in its first control point. That
    // point is set to P0 and taken out of the unknowns, so no hard row is needed.
    if (P0 && cs) {
        nux_V_copy(P0, bs->node0->Pw, dim);
        int i0 = 0;
        nux_mvls_con_mx(s, 0, &i0, &st);
    }
    if (P1 && ce) {
        // Walks to the last of the n + m control points: with n = 4 and m = 3 that is index 6.
        NUX_CNODE *last = bs->node0;
        for (int i = 0; i < n + m - 1 && last->next; ++i)
            last = last->next;
        nux_V_copy(P1, last->Pw, dim);
        int il = n + m - 1;
        nux_mvls_con_mx(s, 0, &il, &st);
    }
    const bool periodic = nux_get_form_bs(bs) == 2;
    if (periodic) {
        // A periodic spline repeats its first m control points at the end: with n = 5 and m = 3
        // the pairs are 0 and 5, 1 and 6, 2 and 7. In model 1 one equation per pair covers all
        // coordinates.
        for (int i = 0; i < m; ++i) {
            const int nc = model == 1 ? 1 : dim;
            for (int c = 0; c < nc; ++c) {
                const int ia[2] = {i, c}, ib[2] = {i + n, c};
                nux_mvls_eq_mxi(s, 0, ia, 0, ib, &st);
            }
        }
    }
    // Has to come after the fixed and equated control points and before the first row is added.
    nux_mvls_fix(s, &st);
    if (st) {
        /* Nothing left to solve: the fixed ends determine every control
         * point, which is a success when no further row was asked for. */
        const bool done = s->nfree == 0 && !D0 && !D1 && (!P0 || cs) && (!P1 || ce);
        nux_mvls_db(&s, nullptr);
        return done ? 0 : 1;
    }
    const double ts[1] = {t_start(bs)}, te[1] = {t_end(bs)};
    bool bad = false;
    if (P0 && !cs) {
        nux_mvls_at_pt_h(s, P0, 0, ts, &st);
        bad |= refused(st);
    }
    // Start and end of a periodic spline are the same point of the curve, so P1 is left out once
    // P0 is imposed.
    if (P1 && !ce && !(periodic && P0)) {
        nux_mvls_at_pt_h(s, P1, 0, te, &st);
        bad |= refused(st);
    }
    const int o1[1] = {1};
    if (D0) {
        nux_mvls_parallel_h(s, 0, ts, o1, D0, &st);
        // A direction row also fails on a negative status, which the point rows above let pass.
        bad |= refused(st) || st < 0;
    }
    if (D1) {
        nux_mvls_parallel_h(s, 0, te, o1, D1, &st);
        bad |= refused(st) || st < 0;
    }
    if (bad) {
        nux_mvls_db(&s, nullptr);
        return 1;
    }
    smoothing_rows(s, bs, N, a, b);
    for (int i = 0; i < N; ++i) {
        const double t[1] = {params[i]};
        nux_mvls_at_pt_s(s, points + (size_t)i * dim, 0, t, 1.0, &st);
    }
    nux_mvls_solve(s, &st);
    const int solved = st;
    nux_mvls_db(&s, nullptr);
    return solved ? 1 : 0;
}

// One solve on the given knots, with soft data in the first group and hard conditions in the h
// group. Null entries in the pointer arrays are skipped. Returns 0 on success, -1 for bad input or
// setup, 4 for a failed periodic condition, and 1, 2 or 3 for a refused hard point, tangent or
// normal. A solver status comes back negated.
int nux_bs_lsq_fit_3(NUX_SPLINE *bs, int N, const double *const *points,
                     const double *const *tangents, const double *const *normals,
                     const double *params, int H, const double *const *hpoints,
                     const double *const *htangents, const double *const *hnormals,
                     const double *hparams, double c, double d)
{
    if (!bs || !bs->node0 || N < 0 || (N > 0 && !params) || (H > 0 && !hparams))
        return -1;
    if (H < 0)
        H = 0;
    // A single tangent or normal is enough to need the model with separate coordinates; an array
    // holding only nulls is not.
    const bool dirs = any(tangents, N) || any(normals, N) || any(htangents, H) ||
                      any(hnormals, H);
    const int model = dirs ? 0 : 1;
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(bs, model, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return -1;
    }
    int result = 0;
    const int o1[1] = {1};
    auto finish = [&](int r) {
        nux_mvls_db(&s, nullptr);
        return r;
    };
    if (nux_get_form_bs(bs) == 2) {
        nux_mvls_eq_per(s, 0, 0, &st);
        if (st)
            return finish(4);
    }
    nux_mvls_fix(s, &st);
    if (st)
        return finish(-1);
    for (int i = 0; points && i < N; ++i)
        if (points[i]) {
            const double t[1] = {params[i]};
            nux_mvls_at_pt_s(s, points[i], 0, t, 1.0, &st);
        }
    for (int i = 0; tangents && i < N; ++i)
        if (tangents[i]) {
            const double t[1] = {params[i]};
            nux_mvls_parallel_s(s, 0, t, o1, tangents[i], 1.0, &st);
        }
    for (int i = 0; normals && i < N; ++i)
        if (normals[i]) {
            const double t[1] = {params[i]};
            // The row says that the normal and the first derivative at t have a zero dot product.
            // One call builds it and the next one enters it, so the two belong together.
            nux_mvls_peq_V_dot_D(s, 1.0, normals[i], 0, t, o1, &st);
            nux_mvls_submit_sc(s, 1.0, &st);
        }
    for (int i = 0; hpoints && i < H; ++i)
        if (hpoints[i]) {
            const double t[1] = {hparams[i]};
            nux_mvls_at_pt_h(s, hpoints[i], 0, t, &st);
            // Status 3 becomes 10, which the adaptive fitters do not take as final: they split
            // every span and try again with more freedom.
            if (st >= 2)
                return finish(st == 3 ? 10 : 1);
        }
    for (int i = 0; hnormals && i < H; ++i)
        if (hnormals[i]) {
            const double t[1] = {hparams[i]};
            nux_mvls_peq_V_dot_D(s, 1.0, hnormals[i], 0, t, o1, &st);
            nux_mvls_submit_hc(s, &st);
            if (st >= 2)
                return finish(st == 3 ? 10 : 3);
        }
    for (int i = 0; htangents && i < H; ++i)
        if (htangents[i]) {
            const double t[1] = {hparams[i]};
            nux_mvls_parallel_h(s, 0, t, o1, htangents[i], &st);
            // Stricter than for points and normals: here status 1 also ends the fit.
            if (st)
                return finish(st == 3 ? 10 : 2);
        }
    // Only points that are present count, so the smoothing weight follows the rows really entered
    // and not N.
    int nsoft = 0;
    for (int i = 0; points && i < N; ++i)
        nsoft += points[i] != nullptr;
    smoothing_rows(s, bs, nsoft, c, d);
    nux_mvls_solve(s, &st);
    if (st)
        result = -st;
    return finish(result);
}

int nux_bs_lsq_fit_2(NUX_SPLINE *bs, int N, const double *const *points,
                     const double *const *normals, const double *params, int H,
                     const double *const *hpoints, const double *const *hnormals,
                     const double *hparams, double c, double d)
{
    return nux_bs_lsq_fit_3(bs, N, points, nullptr, normals, params, H, hpoints, nullptr,
                            hnormals, hparams, c, d);
}

/* ==================== adaptive fitters ==================== */

namespace {

struct Closest {
    double dist = 0.0;
    // Parameter of the foot, used as it stands to evaluate the spline on the same span.
    double t = 0.0;
};

/* Bezier forms of the spans one window test reads, each made on first use:
 * the test asks every data point of the span, and the form does not change
 * between them. */
struct SpanForms {
    NUX_SPLINE *bs;
    // Slot 0 holds the span under test, slot 1 the span before it and slot 2 the one after.
    NUX_CNODE *nd[3] = {nullptr, nullptr, nullptr};
    NUX_SPLINE *bez[3] = {nullptr, nullptr, nullptr};
    // Tells a failed conversion from one not made yet, so that a failure is not repeated for each
    // data point.
    bool tried[3] = {false, false, false};

    explicit SpanForms(NUX_SPLINE *s) : bs(s) {}
    // The destructor gives the Beziers back, so a copy would give them back twice.
    SpanForms(const SpanForms &) = delete;
    SpanForms &operator=(const SpanForms &) = delete;
    ~SpanForms()
    {
        for (NUX_SPLINE *&b : bez)
            if (b)
                nux_Bez_ret(&b);
    }

    NUX_SPLINE *of(int slot, NUX_CNODE *span)
    {
        if (!tried[slot] || nd[slot] != span) {
            if (bez[slot])
                nux_Bez_ret(&bez[slot]);
            // The conversion takes its span from bs->node, which is set for the call and then
            // restored. The stored forms hold only while knots and control points stay the same,
            // so span_ok makes a new SpanForms for each test.
            NUX_CNODE *saved = bs->node;
            bs->node = span;
            bez[slot] = nux_bs_sp_to_Bez(bs, nullptr);
            bs->node = saved;
            nd[slot] = span;
            tried[slot] = true;
        }
        return bez[slot];
    }
};

/* Closest point of the span starting at nd to P: the span as a Bezier
 * and the Bezier closest-point search over it. */
bool span_closest(SpanForms &f, int slot, NUX_CNODE *nd, const double *P, Closest *out)
{
    // A span of zero length has no curve to search.
    if (!(*nd->next->t > *nd->t))
        return false;
    NUX_SPLINE *bez = f.of(slot, nd);
    if (!bez)
        return false;
    double t = 0.0, dist = 0.0;
    const int r = as_clsp_Bez(P, bez, &t, &dist);
    if (r < 0)
        return false;
    out->dist = dist;
    out->t = t;
    return true;
}

NUX_CNODE *prev_span(NUX_SPLINE *bs, NUX_CNODE *nd)
{
    if (nd == bs->node0)
        return nullptr;
    NUX_CNODE *p = nd->prev;
    // The pointers are compared, not the values: nodes of one multiple knot share the same stored
    // knot.
    while (p && p != bs->node0 && p->t == nd->t)
        p = p->prev;
    while (p && p != bs->node0 && p->prev && p->prev->t == p->t)
        p = p->prev;
    return (p && p->next && *p->next->t > *p->t) ? p : nullptr;
}

// Returns the last node of the next knot, because that is where its non-empty span starts: with 1,
// 2, 2, 3 the node at 1 leads to the second node at 2. Null means that the end knot has been
// reached.
NUX_CNODE *next_span(NUX_SPLINE *bs, NUX_CNODE *nd)
{
    NUX_CNODE *p = nd->next;
    while (p && p->t != bs->noden->t && p->next && p->next->t == p->t)
        p = p->next;
    return (p && p->t != bs->noden->t) ? p : nullptr;
}

/* Data of one adaptive fit. */
struct Data {
    int count = 0;
    // points, dirs, normals and params run in parallel over count. Null entries are skipped, and
    // dirs and normals may be missing as a whole.
    const double *const *points = nullptr;
    const double *const *dirs = nullptr;
    const double *const *normals = nullptr;
    const double *params = nullptr;
    // atol is an angle in radians, whereas ntol bounds the cosine between tangent and normal.
    double tol = 0.0, atol = 0.0, ntol = 0.0;
    bool tangent_tests = false;
};

/* Window test of the span at nd: every data point with its parameter in
 * the span must have a foot within the tolerances on this span or, near
 * its ends, on a neighbour. */
bool span_ok(NUX_SPLINE *bs, NUX_CNODE *nd, const Data &D)
{
    const double ts = *nd->t, te = *nd->next->t;
    // Neighbours are tried only for points in the outer quarters: on a span from 0 to 1, below
    // 0.25 the previous one and above 0.75 the next one.
    const double q = (te - ts) / 4;
    NUX_CNODE *pv = prev_span(bs, nd), *nx = next_span(bs, nd);
    double lo = ts, hi = te;
    if (D.tangent_tests) {
        // At an end without a neighbour the window opens by the knot tolerance, so that a
        // parameter just outside through rounding is still tested.
        if (!pv)
            lo -= NUX_tol_knot;
        if (!nx)
            hi += NUX_tol_knot;
    }
    const int dim = bs->dim;
    SpanForms forms(bs);
    for (int i = 0; i < D.count; ++i) {
        const double t = D.params[i];
        // A span with no data in its window therefore passes, and a point right on an inner knot
        // is tested with both spans.
        if (t < lo || t > hi || !D.points[i])
            continue;
        const double *P = D.points[i];
        Closest c;
        NUX_CNODE *on = nullptr;
        // The first span within the tolerance is taken, even if a neighbour lies closer. The
        // comparison is strict, so a tolerance of 0 can never be met.
        if (span_closest(forms, 0, nd, P, &c) && c.dist < D.tol)
            on = nd;
        if (!on && pv && t < ts + q && span_closest(forms, 1, pv, P, &c) && c.dist < D.tol)
            on = pv;
        if (!on && nx && t > te - q && span_closest(forms, 2, nx, P, &c) && c.dist < D.tol)
            on = nx;
        if (!on)
            return false;
        if (!D.tangent_tests)
            continue;
        const bool has_dir = D.dirs && D.dirs[i];
        const bool has_nrm = D.normals && D.normals[i];
        if (!has_dir && !has_nrm)
            continue;
        double C[8], D1[8], T[8];
        NUX_CNODE *saved = bs->node;
        // The derivative is taken on the span that holds the foot, which matters at a knot where
        // the two sides differ.
        bs->node = on;
        const int r = nux_eval_span_1(c.t, bs, C, D1);
        bs->node = saved;
        // Where the derivative vanishes there is no tangent to compare, and the span counts as
        // failed.
        if (r < 0 || !nux_V_unit_eps(D1, T, dim, NUX_tol_mach))
            return false;
        if (has_dir) {
            double u[8];
            if (!nux_V_unit_eps(D.dirs[i], u, dim, NUX_tol_mach))
                return false;
            // The absolute value accepts a tangent running against the given direction. Rounding
            // can lift it slightly above 1, where acos would give no number, hence the cut to
            // angle 0.
            const double dt = std::fabs(nux_v_dot(T, u, dim));
            const double ang = dt >= 1.0 ? 0.0 : std::acos(dt);
            if (!(ang < D.atol))
                return false;
        }
        if (has_nrm) {
            double u[8];
            if (!nux_V_unit_eps(D.normals[i], u, dim, NUX_tol_mach))
                return false;
            // For unit vectors this is the sine of the tilt out of the normal's plane: an ntol of
            // 0.01 allows about 0.57 degrees.
            if (!(std::fabs(nux_v_dot(T, u, dim)) < D.ntol))
                return false;
        }
    }
    return true;
}

/* One refinement pass: tests (or, with split_all, just splits) every
 * non-empty span of the pass. 1 all passed, 0 knots inserted, -1 span limit
 * exceeded, -2 knot insertion failed. */
int refine_pass(NUX_SPLINE *bs, const Data &D, bool split_all, int limit)
{
    // The count is taken before knots are added, so the pass is bounded by the spans it started
    // with.
    const int n0 = bs->n;
    bool all_ok = true;
    NUX_CNODE *nd = bs->node0;
    for (int s = 0; s < n0 && nd && nd != bs->noden; ++s) {
        NUX_CNODE *nx = nd->next;
        const double ts = *nd->t, te = *nx->t;
        if (te > ts && (split_all || !span_ok(bs, nd, D))) {
            all_ok = false;
            const int before = bs->n;
            // Halves the span. An unchanged span count shows that no knot went in, and going on
            // would repeat the same pass forever.
            nux_bs_add_knot(0.5 * (ts + te), 1, bs, NUX_tol_knot);
            if (bs->n == before)
                return -2;
            /* continue behind the new knot: the span that started at te */
            nx = bs->node0;
            // First to the knot at te, then to its last node. After a split of 0 to 1 at 0.5 the
            // pass goes on at 1; the two halves are tested only after the next fit.
            while (nx && nx != bs->noden && *nx->t < te)
                nx = nx->next;
            while (nx && nx != bs->noden && nx->next && nx->next->t == nx->t)
                nx = nx->next;
        }
        // Tested after the insertion, so the spline comes back with one span more than the limit.
        if (bs->n > limit)
            return -1;
        nd = nx;
    }
    return all_ok ? 1 : 0;
}

/* Clamped spline of degree m, k spans on [0, L] with knots from v (k + 1
 * values) or uniform. */
NUX_SPLINE *build_clamped(int dim, int m, int k, double L, const double *v)
{
    // The end knots appear m times each, with no extra outer knot: m = 3 and k = 2 give the seven
    // knots 0, 0, 0, L/2, L, L, L.
    std::vector<double> kn((size_t)(k + 2 * m - 1));
    for (int i = 0; i < m; ++i)
        kn[(size_t)i] = 0.0;
    // Given knots are shifted and scaled from their own range to [0, L]: with v = 2, 3, 6 and L =
    // 8 the inner knot is 8 * 1 / 4 = 2. The range of v must not be zero, which the callers check
    // first.
    for (int j = 1; j < k; ++j)
        kn[(size_t)(m - 1 + j)] = v ? L * (v[j] - v[0]) / (v[k] - v[0]) : L * j / k;
    for (int i = 0; i < m; ++i)
        kn[(size_t)(m - 1 + k + i)] = L;
    // The k + m control points start at zero; the first fit fills them.
    std::vector<double> pts((size_t)(k + m) * (size_t)dim, 0.0);
    int err = 0;
    return nux_bs_array(m, k, kn.data(), 0, pts.data(), dim, 0, &err);
}

// Running sum of the distances between neighbouring points: points at 0, 3 and 5 on a line get 0,
// 3 and 5. The last entry is the total length, and coinciding neighbours share a parameter.
std::vector<double> chord_params(int c, const double *const *points, int dim)
{
    std::vector<double> u((size_t)c, 0.0);
    for (int i = 1; i < c; ++i)
        u[(size_t)i] = u[(size_t)i - 1] + nux_v_dist(points[i - 1], points[i], dim);
    return u;
}

} // namespace

// Fits, tests and splits the failed spans until all of them pass. The caller owns the result and
// has to look at the status too: 3 comes with a spline that was never fitted, 6 with the last fit,
// which misses the tolerance. Status 1, 2 and 4 come with null.
NUX_SPLINE *nux_bs_fit_lsq_pts_dir(int dim, int m, int c, const double *const *points,
                                   const double *D0, const double *D1, double tol, double s,
                                   int k, const double *knots, int *status)
{
    int dummy = 0;
    int *st = status ? status : &dummy;
    *st = 0;
    if (dim < 1 || c < 2 || !points || k < 1 || m < 1) {
        *st = 1;
        return nullptr;
    }
    for (int i = 0; i < c; ++i)
        if (!points[i]) {
            *st = 1;
            return nullptr;
        }
    const std::vector<double> u = chord_params(c, points, dim);
    const double L = u.back();
    // Knots without extent cannot be scaled to the chord length, so a uniform spline with zero
    // control points is returned instead, of length 1 if the points coincide as well.
    if (knots && std::fabs(knots[k] - knots[0]) < NUX_tol_knot) {
        *st = 3;
        return build_clamped(dim, m, k, L > NUX_tol_knot ? L : 1.0, nullptr);
    }
    NUX_SPLINE *bs = L > NUX_tol_knot ? build_clamped(dim, m, k, L, knots) : nullptr;
    if (!bs) {
        *st = 2;
        return nullptr;
    }
    // The one-shot fit reads its points from one contiguous block.
    std::vector<double> flat((size_t)c * (size_t)dim);
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < dim; ++j)
            flat[(size_t)i * dim + j] = points[i][j];
    Data D;
    D.count = c;
    D.points = points;
    D.params = u.data();
    D.tol = tol;
    const double smooth = 0.1 * s;
    // The loop must end: a pass that does not succeed adds knots, and beyond 2 * c spans it stops.
    // For 100 points that is at 201 spans.
    for (;;) {
        if (nux_bs_lsq_fit_1(bs, c, flat.data(), u.data(), points[0], D0, points[c - 1], D1,
                             smooth, 0.0)) {
            nux_delete(&bs);
            *st = 4;
            return nullptr;
        }
        const int r = refine_pass(bs, D, false, 2 * c);
        if (r == 1)
            break;
        if (r < 0) {
            *st = 6;
            return bs;
        }
    }
    nux_set_form_bs_invalid(bs);
    return bs;
}

NUX_SPLINE *nux_bs_cub_fit_lsq_pts_dir(int dim, int c, const double *const *points,
                                       const double *D0, const double *D1, double tol, double s,
                                       int k, const double *knots, int *status)
{
    return nux_bs_fit_lsq_pts_dir(dim, 3, c, points, D0, D1, tol, s, k, knots, status);
}

// The cubic 3D fit with soft normals and b hard points. Status 4, 6 and 7 come with a spline the
// caller owns: unfitted for 4, and the last refined one for a failed knot insertion or the span
// limit. The other errors return null.
NUX_SPLINE *nux_bs_cub_fit_lsq_pts_nmls(int c, const double *const *points,
                                        const double *const *normals, int b,
                                        const double *const *fpoints,
                                        const double *const *fnormals, double tol, double ntol,
                                        double s, int k, const double *knots, int *status)
{
    int dummy = 0;
    int *st = status ? status : &dummy;
    *st = 0;
    if (c < 2 || !points || k < 1 || b < 0 || b > c || (b > 0 && !fpoints)) {
        *st = 1;
        return nullptr;
    }
    for (int i = 0; i < c; ++i)
        if (!points[i]) {
            *st = 1;
            return nullptr;
        }
    const std::vector<double> u = chord_params(c, points, 3);
    // Keeps at least one entry, so there is an array to pass even without fixed points.
    std::vector<double> fpar((size_t)(b > 0 ? b : 1), 0.0);
    int matched = 0;
    // Each fixed point takes the parameter of the data point it coincides with. One forward sweep
    // does it, so fixed points must come in the order of the data, and each data point serves only
    // one of them. A null or unmatched entry ends in status 2.
    for (int i = 0; i < c && matched < b; ++i)
        if (fpoints[matched] && nux_v_dist(points[i], fpoints[matched], 3) <= NUX_tol_dist)
            fpar[(size_t)matched++] = u[(size_t)i];
    if (matched < b) {
        *st = 2;
        return nullptr;
    }
    const double L = u.back();
    if (knots && std::fabs(knots[k] - knots[0]) < NUX_tol_knot) {
        *st = 4;
        return build_clamped(3, 3, k, L > NUX_tol_knot ? L : 1.0, nullptr);
    }
    NUX_SPLINE *bs = L > NUX_tol_knot ? build_clamped(3, 3, k, L, knots) : nullptr;
    if (!bs) {
        *st = 3;
        return nullptr;
    }
    Data D;
    D.count = c;
    D.points = points;
    D.normals = normals;
    D.params = u.data();
    D.tol = tol;
    D.ntol = ntol;
    D.tangent_tests = true;
    const double smooth = 0.1 * s;
    for (;;) {
        const int r = nux_bs_lsq_fit_2(bs, c, points, normals, u.data(), b, fpoints, fnormals,
                                       fpar.data(), smooth, 0.0);
        // Result 10 goes on to the refinement, since more knots may make room for the hard
        // conditions.
        if (r != 0 && r != 10) {
            nux_delete(&bs);
            *st = 5;
            return nullptr;
        }
        // After a 10 there is no valid fit to test, so every non-empty span is split.
        const int p = refine_pass(bs, D, r == 10, 2 * c);
        if (p == 1)
            break;
        if (p == -1) {
            *st = 7;
            return bs;
        }
        if (p == -2) {
            *st = 6;
            return bs;
        }
    }
    nux_set_form_bs_invalid(bs);
    return bs;
}

namespace {

// Works on the caller's spline, which keeps its added knots and changed control points when the
// fit fails too. Returns 0 when the tolerances are met, 1 for bad input, 2 for a failed solve, 3
// for a failed insertion, 4 at the span limit and 5 when the passes run out.
int fit_in_place(NUX_SPLINE *bs, int passes, int count, const double *const *points,
                 const double *const *dirs, const double *const *normals, const double *params,
                 int fcount, const double *const *fpoints, const double *const *fdirs,
                 const double *const *fnormals, const double *fparams, double tol, double atol,
                 double ntol, double s)
{
    if (!bs || !points || (count < 2 && fcount < 2) || !params)
        return 1;
    if (fcount < 0)
        fcount = 0;
    Data D;
    D.count = count;
    D.points = points;
    D.dirs = dirs;
    D.normals = normals;
    D.params = params;
    D.tol = tol;
    D.atol = atol;
    D.ntol = ntol;
    D.tangent_tests = true;
    // Twice the point count, but not below 100: 80 points allow 160 spans, 20 points still 100.
    int limit = count >= 50 ? 2 * count : 100;
    // A spline that starts above the limit may still pass as it is, but its first split then ends
    // the fit with 4.
    if (passes <= 0 && bs->n > limit)
        limit = bs->n;
    const double smooth = 0.1 * s;
    for (int pass = 1;; ++pass) {
        const int r = nux_bs_lsq_fit_3(bs, count, points, dirs, normals, params, fcount, fpoints,
                                       fdirs, fnormals, fparams, smooth, 0.0);
        if (r != 0 && r != 10)
            return 2;
        // Checked before refining, so passes = 3 means three fits with two refinements between
        // them, and passes = 1 leaves the knots alone.
        if (passes > 0 && pass >= passes) {
            /* out of passes: the result stands, but say whether it meets
             * the tolerances */
            if (r == 10)
                return 5;
            NUX_CNODE *nd = bs->node0;
            // The same test as in refine_pass, but without inserting knots, so the spline stays as
            // last solved.
            for (; nd && nd != bs->noden; nd = nd->next)
                if (*nd->next->t > *nd->t && !span_ok(bs, nd, D))
                    return 5;
            nux_set_form_bs_invalid(bs);
            nux_boxdel(bs);
            return 0;
        }
        const int p = refine_pass(bs, D, r == 10, limit);
        if (p == 1)
            break;
        if (p == -1)
            return 4;
        if (p == -2)
            return 3;
    }
    nux_set_form_bs_invalid(bs);
    nux_boxdel(bs);
    return 0;
}

} // namespace

int nux_bs_fit_lsq_pts_dirs_nmls(NUX_SPLINE *bs, int count, const double *const *points,
                                 const double *const *dirs, const double *const *normals,
                                 const double *params, int fcount, const double *const *fpoints,
                                 const double *const *fdirs, const double *const *fnormals,
                                 const double *fparams, double tol, double atol, double ntol,
                                 double s)
{
    // Passes of 0 means no pass limit: only success, an error or the span limit ends the loop.
    return fit_in_place(bs, 0, count, points, dirs, normals, params, fcount, fpoints, fdirs,
                        fnormals, fparams, tol, atol, ntol, s);
}

int nux_bs_fit_lsq_pts_dirs_nmls1(NUX_SPLINE *bs, int passes, int count,
                                  const double *const *points, const double *const *dirs,
                                  const double *const *normals, const double *params, int fcount,
                                  const double *const *fpoints, const double *const *fdirs,
                                  const double *const *fnormals, const double *fparams,
                                  double tol, double atol, double ntol, double s)
{
    // Raised to at least 1, because 0 would switch the pass limit off.
    return fit_in_place(bs, passes > 0 ? passes : 1, count, points, dirs, normals, params,
                        fcount, fpoints, fdirs, fnormals, fparams, tol, atol, ntol, s);
}

// Samples bs evenly in its parameter and fits a new spline of the given degree, starting from a
// single span. The knots of bs are not taken over. The caller owns the result; any failure gives
// null and status -1.
NUX_SPLINE *nux_bs_refit_simple_kn(NUX_SPLINE *bs, int degree, double tol, int *status)
{
    int dummy = 0;
    int *st = status ? status : &dummy;
    *st = 0;
    // The upper bound on dim comes from the fixed arrays of 8 below.
    if (!bs || !bs->node0 || !bs->noden || degree < 1 || bs->dim < 1 || bs->dim > 8) {
        *st = -1;
        return nullptr;
    }
    const int dim = bs->dim;
    const double t0 = t_start(bs), t1 = t_end(bs);
    // Ten samples per span, held between 100 and 500: 3 spans give 100, 20 give 200 and 60 give
    // 500.
    int k = 10 * nux_n_sp_in_bs(bs);
    if (k < 99)
        k = 100;
    if (k > 498)
        k = 500;
    double P[8], D[8], T0[8], T1[8];
    // Both end tangents become hard directions of the fit, so a curve whose derivative vanishes at
    // an end is refused.
    if (nux_eval1_1(t0, bs, P, D) < 0 || !nux_V_unit_eps(D, T0, dim, NUX_tol_mach10) ||
        nux_eval1_n(t1, bs, -1, 1, std::vector<double *>{P, D}.data()) < 0 ||
        !nux_V_unit_eps(D, T1, dim, NUX_tol_mach10)) {
        *st = -1;
        return nullptr;
    }
    std::vector<double> blk((size_t)k * (size_t)dim);
    std::vector<const double *> pts((size_t)k);
    for (int i = 0; i < k; ++i) {
        // The last sample takes t1 itself, as the computed value could miss it by rounding.
        const double t = i == k - 1 ? t1 : t0 + i * (t1 - t0) / (k - 1);
        double *p = blk.data() + (size_t)i * dim;
        if (nux_eval1_0(t, bs, p) < 0) {
            *st = -1;
            return nullptr;
        }
        pts[(size_t)i] = p;
    }
    int fs = 0;
    // Starts with one span and uniform knots, so knots appear only where the tolerance calls for
    // them. The smoothing of 0.2 acts as 0.02 after the factor in the fitter.
    NUX_SPLINE *r = nux_bs_fit_lsq_pts_dir(dim, degree, k, pts.data(), T0, T1, tol, 0.2, 1,
                                           nullptr, &fs);
    // A spline can also come with an error status, so it is deleted here and the caller sees only
    // complete fits.
    if (fs != 0 || !r) {
        if (r)
            nux_delete(&r);
        *st = -1;
        return nullptr;
    }
    // The fit runs over chord length from 0, so its range is set back to that of bs. Inside the
    // range, equal parameters need not give equal points on the two curves.
    nux_bs_chv_ln(r, t0, t1);
    return r;
}
