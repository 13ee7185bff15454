// Knot insertion, clamping and removal on a surface's grid. Every routine
// is written once for a direction d (0 u, 1 v): a "line" is the set of
// nodes holding one knot of d (a column for u, a row for v), walked in the
// other direction.
#include "NurbsKernel/C/surfaces/nux_srfknot.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

NUX_SNODE *nx(const NUX_SNODE *n, int d) { return d ? n->vnext : n->unext; }
NUX_SNODE *pv(const NUX_SNODE *n, int d) { return d ? n->vprev : n->uprev; }
double *&kn(NUX_SNODE *n, int d) { return d ? n->v : n->u; }
double *kn(const NUX_SNODE *n, int d) { return d ? n->v : n->u; }

int deg(const NUX_SURFACE *s, int d) { return d ? s->mv : s->mu; }
int &spans(NUX_SURFACE *s, int d) { return d ? s->nv : s->nu; }
int rat(const NUX_SURFACE *s, int d) { return d ? s->ratv : s->ratu; }
int point_len(const NUX_SURFACE *s) { return s->dim + ((s->ratu || s->ratv) ? 1 : 0); }

// k steps along d (negative: backwards); null when the grid ends.
NUX_SNODE *step(NUX_SNODE *n, int d, int k)
{
    for (; n && k > 0; --k)
        n = nx(n, d);
    for (; n && k < 0; ++k)
        n = pv(n, d);
    return n;
}

// First node of n's line (the bottom of a column, the left of a row).
NUX_SNODE *line_base(NUX_SNODE *n, int d)
{
    while (pv(n, 1 - d))
        n = pv(n, 1 - d);
    return n;
}

// E := (1 - a) E + a S. Real-form rational points blend in homogeneous
// form; premultiplied ones are linear already; coords_only leaves the
// weights of a direction that is not rational as they are.
enum class Blend { linear, homogeneous, coords_only };

void blend(double *E, const double *S, double a, int dim, int pd, Blend mode)
{
    if (mode == Blend::homogeneous) {
        const double W = a * S[dim] + (1.0 - a) * E[dim];
        const double b = W != 0.0 ? a * S[dim] / W : a;
        for (int q = 0; q < dim; ++q)
            E[q] = (1.0 - b) * E[q] + b * S[q];
        E[dim] = W;
        return;
    }
    const int n = mode == Blend::coords_only ? dim : pd;
    for (int q = 0; q < n; ++q)
        E[q] = (1.0 - a) * E[q] + a * S[q];
}

// Blends the points of line E with those of line S, row by row.
void blend_lines(NUX_SNODE *E, NUX_SNODE *S, double a, int d, int dim, int pd, Blend mode)
{
    for (; E && S; E = nx(E, 1 - d), S = nx(S, 1 - d))
        if (E->Pw && S->Pw)
            blend(E->Pw, S->Pw, a, dim, pd, mode);
}

// Sets every node of the line to knot p.
void set_line_knot(NUX_SNODE *L, int d, double *p)
{
    for (NUX_SNODE *n = line_base(L, d); n; n = nx(n, 1 - d))
        kn(n, d) = p;
}

// Links a new line right of line a (bases), copying a's points; its nodes
// take knot p in d and their neighbours' knot across. Returns its base.
NUX_SNODE *link_line_after(NUX_SNODE *a, int d, double *p, int pd)
{
    NUX_SNODE *below = nullptr, *base = nullptr;
    for (NUX_SNODE *A = a; A; A = nx(A, 1 - d)) {
        double *Pw = nullptr;
        if (A->Pw) {
            Pw = nux_al_dbl(pd);
            std::memcpy(Pw, A->Pw, sizeof(double) * (size_t)pd);
        }
        NUX_SNODE *n = d == 0 ? nux_bld_snode(A->unext, A, nullptr, below, Pw, p, A->v)
                              : nux_bld_snode(nullptr, below, A->vnext, A, Pw, A->u, p);
        if (!base)
            base = n;
        below = n;
    }
    return base;
}

// Ordinary insertion of x in direction d.
int add_knot(double x, int mult, NUX_SURFACE *s, double tol, int d)
{
    if (!s || !s->node0 || !s->noden)
        return 0;
    const double t0 = *kn(s->node0, d), tn = *kn(s->noden, d);
    // Also refuses a NaN parameter and one on an end when tol is 0.
    if (!(x > t0 && x < tn) || tol > x - t0 || tn - x < tol)
        return 0;
    if (d == 0)
        nux_find_snode(x, *s->node0->v, s);
    else
        nux_find_snode(*s->node0->u, x, s);
    if (!s->node)
        return 0;
    const int m = deg(s, d);
    NUX_SNODE *A = line_base(s->node, d);
    const double B = *kn(A, d);
    NUX_SNODE *a = A; // base of the last line whose knot is <= x
    double *ptr = nullptr;
    int count = 0;
    auto run_end = [&](NUX_SNODE *n, double value) {
        while (nx(n, d) && *kn(nx(n, d), d) == value)
            n = nx(n, d);
        return n;
    };
    auto run_len = [&](NUX_SNODE *last, double value) {
        int c = 0;
        for (NUX_SNODE *n = last; n && *kn(n, d) == value; n = pv(n, d))
            ++c;
        return c;
    };
    NUX_SNODE *C = nx(A, d);
    // An equal value always joins the run, so that equal knots share.
    if (tol > x - B || x == B) {
        x = B;
        a = run_end(A, B);
        count = run_len(a, B);
        ptr = kn(a, d);
        NUX_SNODE *r = s->node;
        while (pv(r, d) && *kn(pv(r, d), d) == B)
            r = pv(r, d);
        if (pv(r, d))
            s->node = pv(r, d);
    } else if (C && (tol > *kn(C, d) - x || x == *kn(C, d))) {
        x = *kn(C, d);
        a = run_end(C, x);
        count = run_len(a, x);
        ptr = kn(a, d);
    }
    const int k = (mult < m ? mult : m) - count;
    if (k <= 0)
        return 0;
    if (!ptr) {
        ptr = nux_al_dbl(1);
        *ptr = x;
    }
    const int dim = s->dim, pd = point_len(s);
    const Blend mode = rat(s, d) == 1 ? Blend::homogeneous : Blend::linear;
    for (int pass = 0; pass < k; ++pass) {
        const int sm = count + pass; // current multiplicity of x
        NUX_SNODE *L = step(a, d, -(m - 1));
        NUX_SNODE *R = nx(a, d);
        NUX_SNODE *E = link_line_after(a, d, ptr, pd);
        a = E;
        for (int j = 1; j <= m - sm; ++j) {
            const double tl = *kn(L, d), tr = *kn(R, d);
            const double al = (x - tl) / (tr - tl);
            NUX_SNODE *S = nx(E, d);
            blend_lines(E, S, al, d, dim, pd, mode);
            E = S;
            L = nx(L, d);
            R = nx(R, d);
        }
        ++spans(s, d);
    }
    if (s->stype == NUX_BEZIER || s->stype == NUX_BEZIER01)
        s->stype = 0;
    return k;
}

int add_kn_box(double x, int mult, NUX_SURFACE *s, double tol, int d)
{
    const int k = add_knot(x, mult, s, tol, d);
    if (k > 0)
        nux_srf_drop_derived(s);
    return k;
}

int is_periodic(const NUX_SURFACE *s, int d) { return d ? nux_q_srf_v_per(s) : nux_q_srf_u_per(s); }

int add_knot_per(double x, NUX_SURFACE *s, double tol, int d)
{
    if (!s || !s->node0 || !s->noden)
        return 0;
    const int m = deg(s, d);
    const int n = spans(s, d);
    const double t0 = *kn(s->node0, d), tn = *kn(s->noden, d);
    if (n < m || !(x > t0 && x < tn) || tol > x - t0 || tol > tn - x || !is_periodic(s, d))
        return 0;
    int i = 1;
    NUX_SNODE *Li = nx(s->node0, d);
    while (i < n && !(x < *kn(Li, d) + tol)) {
        ++i;
        Li = nx(Li, d);
    }
    if (x > *kn(Li, d) - tol || x == *kn(Li, d))
        return 0;
    if (add_kn_box(x, 1, s, tol, d) == 0)
        return 0;
    const int N = spans(s, d);
    const int pd = point_len(s);
    const int cross = spans(s, 1 - d) + deg(s, 1 - d);
    // Lines by index, counted along the row or column of node0.
    auto line = [&](int c) { return step(s->node0, d, c); };
    if (i < m || i > N - m) {
        if (m - 1 >= N - i)
            for (int c = 0; c < m + i - N; ++c)
                nux_srf_node_copy_Pws(line(N + c), line(c), d, cross, pd);
        if (i < m)
            for (int c = i; c < m; ++c)
                nux_srf_node_copy_Pws(line(c), line(N + c), d, cross, pd);
        const double P = *kn(line(N), d) - *kn(line(0), d);
        for (int c = 1; c < m; ++c) {
            *kn(line(-c), d) = *kn(line(N - c), d) - P;
            *kn(line(N + c), d) = *kn(line(c), d) + P;
        }
    }
    if (s->stype == NUX_BEZIER || s->stype == NUX_BEZIER01)
        s->stype = 0;
    return 1;
}

// Frees the distinct knot doubles of the lines from L outward (step dir
// -1 left, +1 right) and points those lines at p.
void share_outer_knots(NUX_SNODE *L, int d, int dirn, double *p)
{
    double *pending = nullptr;
    for (; L; L = dirn < 0 ? pv(L, d) : nx(L, d)) {
        double *q = kn(L, d);
        if (q != pending) {
            if (pending && pending != p)
                nux_dal_dbl(&pending, 1);
            pending = q;
        }
        set_line_knot(L, d, p);
    }
    if (pending && pending != p)
        nux_dal_dbl(&pending, 1);
}

// Clamps the start (a) and end (b) of direction d in place.
void clamp_ends(double a, double b, NUX_SURFACE *s, int d, bool start, bool end)
{
    const int m = deg(s, d), n = spans(s, d);
    const int dim = s->dim, pd = point_len(s);
    const Blend mode = rat(s, d) == 1    ? Blend::homogeneous
                       : rat(s, d) == -1 ? Blend::linear
                                         : Blend::coords_only;
    void *scratch = nullptr;
    double *K = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (2 * m)));
    NUX_SNODE *b0 = line_base(s->node0, d);
    NUX_SNODE *bn = line_base(s->noden, d);
    if (start) {
        const double t0 = *kn(b0, d);
        int count = 0;
        if (a <= t0) {
            a = t0;
            for (NUX_SNODE *L = b0; L && kn(L, d) == kn(b0, d); L = pv(L, d))
                ++count;
        }
        const int dd = m - count;
        if (dd > 0) {
            // K[i + m - 1] = t(i), i = 1 - m ... m, as before the first pass.
            NUX_SNODE *L = step(b0, d, 1 - m);
            for (int i = 0; i < 2 * m; ++i, L = nx(L, d))
                K[i] = *kn(L, d);
            auto t = [&](int i) { return K[i + m - 1]; };
            for (int o = 0; o < dd; ++o) {
                NUX_SNODE *E = b0;
                for (int c = 0; c <= dd - 1 - o; ++c, E = nx(E, d)) {
                    const double tl = t(c + 1 - m + o);
                    const double w = (a - tl) / (t(c + 1) - tl);
                    blend_lines(E, nx(E, d), w, d, dim, pd, mode);
                }
            }
        }
        *kn(b0, d) = a;
        share_outer_knots(pv(b0, d), d, -1, kn(b0, d));
    }
    if (end) {
        const double tn = *kn(bn, d);
        int count = 0;
        if (b >= tn) {
            b = tn;
            for (NUX_SNODE *L = bn; L && kn(L, d) == kn(bn, d); L = nx(L, d))
                ++count;
        }
        const int dd = m - count;
        if (dd > 0) {
            // K[i - (n - m)] = t(i), i = n - m ... n + m - 1.
            NUX_SNODE *L = step(bn, d, -m);
            for (int i = 0; i < 2 * m; ++i, L = nx(L, d))
                K[i] = *kn(L, d);
            auto t = [&](int i) { return K[i - (n - m)]; };
            NUX_SNODE *last = step(bn, d, m - 1);
            for (int o = 0; o < dd; ++o) {
                NUX_SNODE *E = last;
                for (int k = 0; k <= dd - 1 - o; ++k, E = pv(E, d)) {
                    const double tl = t(n - 1 - k);
                    const double C = (b - tl) / (t(n + m - 1 - o - k) - tl);
                    blend_lines(E, pv(E, d), 1.0 - C, d, dim, pd, mode);
                }
            }
        }
        *kn(bn, d) = b;
        share_outer_knots(nx(bn, d), d, 1, kn(bn, d));
    }
    nux_alloca_end(&scratch);
    nux_srf_drop_derived(s);
}

void knme(double a, double b, NUX_SURFACE *s, int d)
{
    if (!s || !s->node0 || !s->noden)
        return;
    clamp_ends(a, b, s, d, true, true);
}

// Multiplicity of the line's knot counted from L outward (L included).
int outer_mult(NUX_SNODE *L, int d, int dirn)
{
    int c = 0;
    for (NUX_SNODE *n = L; n && kn(n, d) == kn(L, d); n = dirn < 0 ? pv(n, d) : nx(n, d))
        ++c;
    return c;
}

// 0, or 2 / 3 when the start / end of d cannot be clamped.
int mek_test(NUX_SURFACE *s, int d, int flag)
{
    const int m = deg(s, d);
    if (flag == -1 || flag == 0) {
        NUX_SNODE *n0 = s->node0;
        if (!n0 || !nx(n0, d) || outer_mult(n0, d, -1) > m ||
            *kn(nx(n0, d), d) - NUX_tol_knot <= *kn(n0, d))
            return 2;
    }
    if (flag == 0 || flag == 1) {
        NUX_SNODE *nn = s->noden;
        if (!nn || !pv(nn, d) || outer_mult(nn, d, 1) > m ||
            *kn(pv(nn, d), d) + NUX_tol_knot >= *kn(nn, d))
            return 3;
    }
    return 0;
}

void mek_apply(NUX_SURFACE *s, int d, int flag)
{
    if (flag < -1)
        return;
    const int m = deg(s, d);
    const bool start = (flag == -1 || flag == 0) && outer_mult(s->node0, d, -1) < m;
    const bool end = (flag == 0 || flag == 1) && outer_mult(s->noden, d, 1) < m;
    // Clamping at the end's own parameter is the extension of the end span
    // to where it already ends: the shape stays, the end knot fills up.
    if (start)
        (d ? nux_srf_xtd_v_down : nux_srf_xtd_u_left)(s, *kn(s->node0, d));
    if (end)
        (d ? nux_srf_xtd_v_up : nux_srf_xtd_u_right)(s, *kn(s->noden, d));
}

// Interior knot at the cursor: the base of the first line of its run, or
// null when the cursor is not on one.
NUX_SNODE *removal_line(NUX_SURFACE *s, int d)
{
    NUX_SNODE *r = s->node;
    if (!r || !kn(r, d))
        return nullptr;
    while (pv(r, d) && kn(pv(r, d), d) == kn(r, d))
        r = pv(r, d);
    int i = 0, j = 0;
    nux_ij_snd(s, r, &i, &j);
    const int idx = d ? j : i;
    if (idx < 1 || idx > spans(s, d) - 1 || kn(r, d) == kn(s->noden, d) || kn(r, d) == kn(s->node0, d))
        return nullptr;
    return line_base(r, d);
}

double rem_knot(NUX_SURFACE *s, int d, int measure, int *err)
{
    NUX_SNODE *r = removal_line(s, d);
    if (!r) {
        *err = 1;
        return 0.0;
    }
    const int m = deg(s, d), dim = s->dim, pd = point_len(s);
    const bool real_rat = (s->ratu || s->ratv) && s->ratu != -1 && s->ratv != -1;
    void *scratch = nullptr;
    // t[k + m] = t_k, k = -m ... m; P[(k + 1) pd] = P_k, k = -1 ... m; Q alike.
    double *t = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (2 * m + 1)));
    double *P = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 2) * pd));
    double *Q = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 2) * pd));
    {
        NUX_SNODE *L = step(r, d, -m);
        for (int k = 0; k <= 2 * m; ++k, L = nx(L, d))
            t[k] = *kn(L, d);
    }
    const double u = t[m];
    for (int k = 0; k < m; ++k)
        if (!(u - t[k] > 0.0)) {
            nux_alloca_end(&scratch);
            *err = 1;
            return 0.0;
        }
    const int last = measure ? m - 1 : m - 2;
    double dev = 0.0;
    for (NUX_SNODE *row = step(r, d, -1); row; row = nx(row, 1 - d)) {
        if (!row->Pw)
            continue;
        NUX_SNODE *n = row;
        for (int k = -1; k <= m; ++k, n = nx(n, d)) {
            double *p = P + (size_t)(k + 1) * pd;
            std::memcpy(p, n->Pw, sizeof(double) * (size_t)pd);
            if (real_rat)
                for (int q = 0; q < dim; ++q)
                    p[q] *= p[dim];
        }
        std::memcpy(Q, P, sizeof(double) * (size_t)pd);
        for (int k = 0; k <= last; ++k) {
            const double g = (t[k + 1 + m] - t[k]) / (u - t[k]);
            const double *Pk = P + (size_t)(k + 1) * pd;
            const double *Qp = Q + (size_t)k * pd;
            double *Qk = Q + (size_t)(k + 1) * pd;
            for (int q = 0; q < pd; ++q)
                Qk[q] = g * Pk[q] + (1.0 - g) * Qp[q];
        }
        if (real_rat)
            for (int k = 0; k <= last; ++k) {
                double *Qk = Q + (size_t)(k + 1) * pd;
                if (Qk[dim] != 0.0)
                    for (int q = 0; q < dim; ++q)
                        Qk[q] /= Qk[dim];
            }
        if (measure) {
            NUX_SNODE *Pm = step(row, d, m + 1);
            const double e = nux_v_dist1(Q + (size_t)m * pd, Pm->Pw, pd);
            if (e > dev)
                dev = e;
        } else {
            NUX_SNODE *to = step(row, d, 2); // the column right of the removed one
            for (int k = 0; k <= last; ++k, to = nx(to, d))
                std::memcpy(to->Pw, Q + (size_t)(k + 1) * pd, sizeof(double) * (size_t)pd);
        }
    }
    nux_alloca_end(&scratch);
    if (measure)
        return dev;

    // The cursor moves across the removed line when it stood on it.
    NUX_SNODE *cur = s->node;
    if (line_base(cur, d) == r)
        s->node = nx(cur, d);
    double *k0 = kn(r, d);
    const bool shared = kn(nx(r, d), d) == k0;
    for (NUX_SNODE *n = r; n;) {
        NUX_SNODE *up = nx(n, 1 - d);
        n->u = n->v = nullptr;
        nux_db_snode(&n, pd);
        n = up;
    }
    if (!shared)
        nux_dal_dbl(&k0, 1);
    --spans(s, d);
    nux_srf_drop_derived(s);
    return 0.0;
}

// Runs of interior knots of d, on node0's row or column: calls f(first
// node of the run) for each; f returns the node to go on from.
template <class F> void interior_runs(NUX_SURFACE *s, int d, F f)
{
    NUX_SNODE *N = nx(s->node0, d);
    while (N && kn(N, d) != kn(s->noden, d)) {
        if (kn(pv(N, d), d) == kn(N, d)) {
            N = nx(N, d);
            continue;
        }
        N = f(N);
    }
}

NUX_SNODE *skip_run(NUX_SNODE *N, int d)
{
    while (nx(N, d) && kn(nx(N, d), d) == kn(N, d))
        N = nx(N, d);
    return nx(N, d);
}

} // namespace

extern "C" {

int nux_srf_add_uknot(double u, int mult, NUX_SURFACE *srf, double tol) { return add_knot(u, mult, srf, tol, 0); }
int nux_srf_add_vknot(double v, int mult, NUX_SURFACE *srf, double tol) { return add_knot(v, mult, srf, tol, 1); }
int nux_srf_add_knu(double u, int mult, NUX_SURFACE *srf, double tol) { return add_kn_box(u, mult, srf, tol, 0); }
int nux_srf_add_knv(double v, int mult, NUX_SURFACE *srf, double tol) { return add_kn_box(v, mult, srf, tol, 1); }
int nux_srf_add_knu_per(double u, NUX_SURFACE *srf, double tol) { return add_knot_per(u, srf, tol, 0); }
int nux_srf_add_knv_per(double v, NUX_SURFACE *srf, double tol) { return add_knot_per(v, srf, tol, 1); }

int nux_srf_add_kn(double x, int mult, NUX_SURFACE *srf, int dir, double tol)
{
    if (!srf || !srf->node0 || !srf->noden)
        return 0;
    const int d = dir ? 1 : 0;
    if (is_periodic(srf, d)) {
        const int m = deg(srf, d), n = spans(srf, d);
        const double lo = *kn(step(srf->node0, d, m - 1), d);
        const double hi = *kn(step(srf->node0, d, n - m + 1), d);
        if (x < lo || x > hi)
            return add_knot_per(x, srf, tol, d);
    }
    return add_kn_box(x, mult, srf, tol, d);
}

void nux_srf_knmeu(double a, double b, NUX_SURFACE *srf) { knme(a, b, srf, 0); }
void nux_srf_knmev(double a, double b, NUX_SURFACE *srf) { knme(a, b, srf, 1); }

int nux_srf_mek(NUX_SURFACE *srf, int uflag, int vflag)
{
    if (!srf || !srf->node0 || !srf->noden || uflag < -2 || uflag > 1 || vflag < -2 || vflag > 1 ||
        srf->mu <= 0 || srf->mv <= 0)
        return 1;
    // Every requested end is tested before anything changes.
    int e = mek_test(srf, 0, uflag);
    if (e == 0)
        e = mek_test(srf, 1, vflag);
    if (e != 0)
        return e;
    // The extensions recompute the form flags; a periodic direction stays
    // periodic unless it was clamped, then it is closed.
    const int fu = srf->formu, fv = srf->formv;
    mek_apply(srf, 0, uflag);
    mek_apply(srf, 1, vflag);
    if (fu == 2)
        srf->formu = uflag >= -1 ? 1 : 2;
    if (fv == 2)
        srf->formv = vflag >= -1 ? 1 : 2;
    return 0;
}

NUX_SURFACE *nux_srf_avoid_closed_single_span(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden)
        return nullptr;
    nux_set_formuv(srf);
    double dom[4];
    if (nux_domain(srf, dom) != 0)
        return nullptr;
    NUX_SURFACE *cp = nullptr;
    if (srf->formu > 0 && srf->nu == 1) {
        cp = nux_srf_copy(srf, nullptr);
        if (cp)
            nux_srf_add_knu(0.5 * (dom[0] + dom[2]), 1, cp, NUX_tol_knot);
    }
    if (srf->formv > 0 && srf->nv == 1) {
        if (!cp)
            cp = nux_srf_copy(srf, nullptr);
        if (cp)
            nux_srf_add_knv(0.5 * (dom[1] + dom[3]), 1, cp, NUX_tol_knot);
    }
    return cp;
}

double nux_srf_rem_kn(NUX_SURFACE *srf, int dir, int sel, int measure, int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!srf || !srf->node0 || !srf->noden || sel != -1) {
        *e = 1;
        return 0.0;
    }
    return rem_knot(srf, dir ? 1 : 0, measure, e);
}

double nux_srf_rem_kn_dist(NUX_SURFACE *srf, int which, int *outdir)
{
    const double none = 9999999.99;
    if (!srf || !srf->node0 || !srf->noden)
        return none;
    NUX_SNODE *saved = srf->node;
    NUX_SNODE *winner = nullptr;
    double best = 0.0;
    int wdir = 0;
    for (int d = 0; d < 2; ++d) {
        if (!(which & (d + 1)))
            continue;
        interior_runs(srf, d, [&](NUX_SNODE *N) {
            srf->node = N;
            int e = 0;
            const double dev = rem_knot(srf, d, 1, &e);
            if (e == 0 && (!winner || dev < best)) {
                best = dev;
                winner = N;
                wdir = d;
            }
            return skip_run(N, d);
        });
    }
    if (!winner) {
        srf->node = saved;
        return none;
    }
    srf->node = winner;
    if (outdir)
        *outdir = wdir;
    return best;
}

void nux_srf_rem_kn_red(NUX_SURFACE *srf, double tol, int which, int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!srf || !srf->node0 || !srf->noden) {
        *e = 1;
        return;
    }
    for (int d = 0; d < 2 && *e == 0; ++d) {
        if (!(which & (d + 1)))
            continue;
        interior_runs(srf, d, [&](NUX_SNODE *N) -> NUX_SNODE * {
            srf->node = N;
            const double dev = rem_knot(srf, d, 1, e);
            if (*e != 0)
                return nullptr;
            if (!(tol > dev))
                return skip_run(N, d);
            // The next line is the knot's next copy, or the next knot.
            NUX_SNODE *next = nx(N, d);
            rem_knot(srf, d, 0, e);
            return *e != 0 ? nullptr : next;
        });
    }
    srf->node = srf->node0;
}

int nux_srf_rem_kn_mult(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden)
        return -1;
    nux_mmbox *box = nux_box(srf);
    const double tol = box ? 0.0001 * nux_v_dist(box->min, box->max, srf->dim) : 0.0;
    for (;;) {
        int dir = 0;
        const double dev = nux_srf_rem_kn_dist(srf, 3, &dir);
        if (!(dev < tol))
            return 0;
        int e = 0;
        nux_srf_rem_kn(srf, dir, -1, 0, &e);
        if (e != 0)
            return -1;
    }
}

void nux_kn_srf_to_ary(const NUX_SURFACE *srf, double *out, int dir)
{
    if (!srf || !srf->node0 || !out)
        return;
    const int d = dir ? 1 : 0, m = deg(srf, d), n = d ? srf->nv : srf->nu;
    NUX_SNODE *L = step(srf->node0, d, 1 - m);
    for (int i = 1 - m; i <= n + m - 1 && L; ++i, L = nx(L, d))
        out[i] = *kn(L, d);
}

int nux_mlt_kn_srf(const NUX_SNODE *node, int dir)
{
    const int d = dir ? 1 : 0;
    if (!node || !kn(node, d))
        return 0;
    const double *p = kn(node, d);
    int c = 1;
    for (const NUX_SNODE *n = pv(node, d); n && kn(n, d) == p; n = pv(n, d))
        ++c;
    for (const NUX_SNODE *n = nx(node, d); n && kn(n, d) == p; n = nx(n, d))
        ++c;
    return c;
}

} // extern "C"
