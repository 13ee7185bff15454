// Skinning through compatible curves: linear and cubic column
// interpolation, the common-knot refinement and the least-squares variant,
// and the two point-row front ends.
#include "NurbsKernel/C/surfaces/nux_srfskin.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_cmpcub.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_xpln.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

namespace {

using srfskin_vec = std::vector<double>;

// The curves of the ring, checked for compatibility with the first.
bool srfskin_ring(int a, NUX_SPLINE *first, std::vector<NUX_SPLINE *> &out)
{
    // Two curves are the least a surface needs in v. The node0 test also rejects a spline that has
    // no control points yet.
    if (a < 2 || !first || !first->node0)
        return false;
    NUX_SPLINE *c = first;
    // Follows next exactly a times, so the list may be circular or open as long as it holds a
    // curves. Knots are not compared here; the surface later takes its u knots from the first
    // curve, so the curves have to share them.
    for (int k = 0; k < a; ++k, c = c->next) {
        if (!c || !c->node0 || c->dim != first->dim || c->m != first->m || c->n != first->n ||
            (c->rat != 0) != (first->rat != 0))
            return false;
        out.push_back(c);
    }
    return true;
}

// Gives indexed access to the linked control points. The vector holds pointers into the spline, so
// it is valid only while the nodes of bs stay as they are; take a new one after a knot insertion.
std::vector<NUX_CNODE *> srfskin_nodes(const NUX_SPLINE *bs)
{
    std::vector<NUX_CNODE *> v;
    for (NUX_CNODE *p = bs->node0; p; p = p->next)
        v.push_back(p);
    return v;
}

// Real coordinates of a stored control point.
void srfskin_real(const NUX_SPLINE *c, const double *Pw, double *P)
{
    // With rat -1 the stored coordinates are already multiplied by the weight: (6, 4, 2) in two
    // dimensions with weight 2 is the real point (3, 2). For other values of rat they are taken as
    // they stand.
    for (int k = 0; k < c->dim; ++k)
        P[k] = c->rat == -1 ? Pw[k] / Pw[c->dim] : Pw[k];
}

double srfskin_weight(const NUX_SPLINE *c, const double *Pw)
{
    return c->rat ? Pw[c->dim] : 1.0;
}

// A column's data: its points (dim each), and for the refinement each
// point's parameter in the first-pass interpolant and its allowance.
struct srfskin_col {
    // The three arrays run in step: P holds count() * dim doubles, and par and allow have one
    // entry per point. An insertion has to go into all three at the same index.
    srfskin_vec P;
    srfskin_vec par, allow;
    int count() const { return (int)par.size(); }
};

// A chain over the points of a column (dim doubles each) for the
// interpolation helpers.
struct srfskin_chain {
    // The nodes point into the caller's P and at each other. Any insertion into P can move its
    // storage, so a chain is built just before use and not kept across a refinement step.
    std::vector<NUX_CPOINT> nodes;
    srfskin_chain(srfskin_vec &P, int dim)
    {
        const int n = (int)P.size() / dim;
        nodes.resize((size_t)n);
        for (int k = 0; k < n; ++k) {
            nodes[(size_t)k].P = &P[(size_t)k * dim];
            nodes[(size_t)k].next = k + 1 < n ? &nodes[(size_t)k + 1] : nullptr;
            nodes[(size_t)k].prev = k > 0 ? &nodes[(size_t)k - 1] : nullptr;
        }
    }
    NUX_CPOINT *at(int k) { return &nodes[(size_t)k]; }
};

// Sum of the legs between successive points; a single point gives 0. Used as the size of a column
// when looking for a collapsed edge.
double srfskin_polygon(const srfskin_vec &P, int dim)
{
    double len = 0;
    for (size_t k = dim; k < P.size(); k += (size_t)dim)
        len += nux_v_dist(&P[k - (size_t)dim], &P[k], dim);
    return len;
}

// Unit vector of v (zero when shorter than tol).
void srfskin_unit(double *v, int dim, double tol)
{
    const double l = nux_v_len(v, dim);
    for (int k = 0; k < dim; ++k)
        v[k] = l > tol ? v[k] / l : 0.0;
}

// What is the same for all columns of one call. Code sc 2 makes the columns periodic, and 3 puts
// the second control point on the end point; S1 and S2, where given, supply the second and the
// second to last row of control points and take precedence over the codes.
struct srfskin_ctx {
    int dim;
    int sc, ec;
    NUX_SPLINE *S1, *S2;
};

// Estimated unit tangent at the start (at_end false) or the end of the
// column points, pointing along the column.
void srfskin_tangent(const srfskin_ctx &x, const srfskin_vec &P, bool at_end, double *t)
{
    const int d = x.dim, a = (int)P.size() / d;
    // Counts from the end being treated, so Q(0) is the end point and Q(1) its neighbour in both
    // cases. The estimates below therefore point into the column, and the sign is turned at the
    // last end so that the result points along it.
    auto Q = [&](int k) { return &P[(size_t)(at_end ? a - 1 - k : k) * d]; };
    const int code = at_end ? x.ec : x.sc;
    for (int k = 0; k < d; ++k)
        t[k] = 0.0;
    if (a == 2) {
        for (int k = 0; k < d; ++k)
            t[k] = Q(1)[k] - Q(0)[k];
        srfskin_unit(t, d, NUX_tol_dist);
    } else if (code != 0 && a != 3) {
        // When the first three legs together are shorter than the knot tolerance there is no
        // usable direction, and t stays zero.
        if (nux_v_dist(Q(0), Q(1), d) + nux_v_dist(Q(1), Q(2), d) + nux_v_dist(Q(2), Q(3), d) >=
            NUX_tol_knot) {
            int st = 0;
            nux_set_cub_dP_4pt(0, Q(0), Q(1), Q(2), Q(3), t, d, &st);
        }
    } else {
        int st = 0;
        nux_set_cir_tan_3pt(0, Q(0), Q(1), Q(2), t, d, &st);
        // No circle was found through the three points, so the first leg serves as the direction.
        if (st) {
            for (int k = 0; k < d; ++k)
                t[k] = Q(1)[k] - Q(0)[k];
            srfskin_unit(t, d, at_end ? NUX_tol_knot : NUX_tol_dist);
        }
    }
    if (at_end)
        for (int k = 0; k < d; ++k)
            t[k] = -t[k];
}

// Control points of the cubic C (knots set) through the column points:
// ends from the end row curves or the directions t0 / t1 (unit, along the
// column), then the interior system. 0, or the system's error.
int srfskin_solve(const srfskin_ctx &x, NUX_SPLINE *C, srfskin_vec &P, int col, const double *t0,
                  const double *t1)
{
    // A cubic through a points has a - 1 spans and a + 2 control points, indexed 0 to a + 1. Five
    // points give seven: 0 and 6 are the end points, 1 and 5 come from the end conditions, and 2
    // to 4 are left to the system.
    const int d = x.dim, a = (int)P.size() / d;
    std::vector<NUX_CNODE *> cp = srfskin_nodes(C);
    const double *Q0 = &P[0], *Q1 = &P[(size_t)d], *Qe = &P[(size_t)(a - 1) * d],
                 *Qe1 = &P[(size_t)(a - 2) * d];
    // The end control legs are a third of the neighbouring chord: with a first chord of length 6
    // the second control point lies 2 along t0 from Q0.
    const double l0 = nux_v_dist(Q0, Q1, d) / 3.0, l1 = nux_v_dist(Qe, Qe1, d) / 3.0;
    for (int k = 0; k < d; ++k) {
        cp[0]->Pw[k] = Q0[k];
        cp[(size_t)a + 1]->Pw[k] = Qe[k];
    }
    std::vector<NUX_CNODE *> s1 = x.S1 ? srfskin_nodes(x.S1) : std::vector<NUX_CNODE *>();
    std::vector<NUX_CNODE *> s2 = x.S2 ? srfskin_nodes(x.S2) : std::vector<NUX_CNODE *>();
    double R[8];
    // The row curve gives one control point per column. A column beyond its end, or a call without
    // S1, falls back to the direction t0. R has room for 8 doubles, which the limit of 7
    // dimensions keeps sufficient.
    if ((size_t)col < s1.size()) {
        srfskin_real(x.S1, s1[(size_t)col]->Pw, R);
        for (int k = 0; k < d; ++k)
            cp[1]->Pw[k] = R[k];
    } else {
        for (int k = 0; k < d; ++k)
            cp[1]->Pw[k] = x.sc == 3 ? Q0[k] : Q0[k] + l0 * t0[k];
    }
    if ((size_t)col < s2.size()) {
        srfskin_real(x.S2, s2[(size_t)col]->Pw, R);
        for (int k = 0; k < d; ++k)
            cp[(size_t)a]->Pw[k] = R[k];
    } else {
        // t1 points along the column, out past its end, so the inner control point is found by
        // going back from Qe. A zero direction has the same effect as code 3.
        for (int k = 0; k < d; ++k)
            cp[(size_t)a]->Pw[k] = x.ec == 3 ? Qe[k] : Qe[k] - l1 * t1[k];
    }
    int err = 0;
    // Two points have no interior ones: the four control points set above already make the whole
    // curve. Otherwise the chain is entered at its second point and a - 2 points are passed;
    // points 1, 2 and 3 of five.
    if (a > 2) {
        srfskin_chain ch(P, d);
        C->node = C->node0;
        nux_set_cub_int_coef_soe(C, a - 2, ch.at(1), x.sc == 3 ? 3 : 1, x.ec == 3 ? 3 : 1, &err);
        C->node = C->node0;
    }
    return err;
}

// Only the first and the last column can count as collapsed, as where an edge of the surface
// shrinks to a point. Inner columns go through the solver even if their points coincide.
bool srfskin_degenerate(const srfskin_ctx &x, const srfskin_vec &P, int col, int ncols)
{
    return (col == 0 || col == ncols - 1) && srfskin_polygon(P, x.dim) <= NUX_tol_dist;
}

// Puts every control point on P, which makes the curve constant for any knots; no end direction or
// system is needed.
void srfskin_collapse(NUX_SPLINE *C, const double *P, int dim)
{
    for (NUX_CNODE *p = C->node0; p; p = p->next)
        for (int k = 0; k < dim; ++k)
            p->Pw[k] = P[k];
}

// Periodic interpolation on C's knots (set): 0 or the solver's error.
int srfskin_periodic(NUX_SPLINE *C, srfskin_vec &P, int dim)
{
    srfskin_chain ch(P, dim);
    nux_bsp_end_kn(C);
    int err = 0;
    nux_bsp_cub_coef(C, ch.at(0), &err);
    C->form = 2;
    C->node = C->node0;
    return err;
}

// First-pass interpolant of a column with its own knots; null on failure.
NUX_SPLINE *srfskin_first_pass(const srfskin_ctx &x, srfskin_vec &P, int col, int ncols,
                               int uniform)
{
    const int d = x.dim, a = (int)P.size() / d;
    const bool periodic = x.sc == 2;
    // A periodic column needs at least four points; fewer is reported as a failed column.
    if (periodic && a < 4)
        return nullptr;
    NUX_SPLINE *C = nux_bld_bs(d, nullptr, nullptr, 0, 3, a - 1, 0, periodic ? 2 : 0);
    if (!C)
        return nullptr;
    // Uniform knots run from 0 to a - 1, one unit per span, whatever the distances are. Otherwise
    // the column's own points determine them. Either way the knots have to be in place before a
    // solver runs.
    if (uniform)
        nux_set_bs_unif_kn(0.0, a - 1.0, C);
    else {
        srfskin_chain ch(P, d);
        nux_set_bs_kn(C, ch.at(0), 0);
    }
    int err = 0;
    if (srfskin_degenerate(x, P, col, ncols))
        srfskin_collapse(C, &P[0], d);
    else if (periodic)
        err = srfskin_periodic(C, P, d);
    else {
        double t0[8], t1[8];
        srfskin_tangent(x, P, false, t0);
        srfskin_tangent(x, P, true, t1);
        err = srfskin_solve(x, C, P, col, t0, t1);
    }
    // The result after a failure is the pointer that nux_delete has been given by address, so the
    // null return depends on it being cleared there.
    if (err)
        nux_delete(&C);
    return C;
}

// Common-knot interpolant: the knots are on N already; end directions
// from the legs of the first-pass interpolant C.
int srfskin_common(const srfskin_ctx &x, NUX_SPLINE *N, NUX_SPLINE *C, srfskin_vec &P, int col,
                   int ncols)
{
    const int d = x.dim;
    // The test is repeated on the current points, since refinement adds points to the column
    // between calls.
    if (srfskin_degenerate(x, P, col, ncols)) {
        srfskin_collapse(N, &P[0], d);
        return 0;
    }
    if (x.sc == 2)
        return srfskin_periodic(N, P, d);
    // Without a first-pass interpolant both directions stay zero, and the inner end control points
    // then fall on the end points.
    double t0[8] = {0}, t1[8] = {0};
    if (C) {
        std::vector<NUX_CNODE *> c = srfskin_nodes(C);
        const size_t e = c.size() - 1;
        for (int k = 0; k < d; ++k) {
            // Only the direction of the end legs is carried over. Their length is set again from
            // the present first and last chord, which gets shorter when a data point is inserted
            // there.
            t0[k] = c[1]->Pw[k] - c[0]->Pw[k];
            t1[k] = c[e]->Pw[k] - c[e - 1]->Pw[k];
        }
        srfskin_unit(t0, d, NUX_tol_dist);
        srfskin_unit(t1, d, NUX_tol_dist);
    }
    return srfskin_solve(x, N, P, col, t0, t1);
}

// Breakpoint j of a spline (knot of node0 + j).
double srfskin_knot(const NUX_SPLINE *bs, int j)
{
    // Steps one node per breakpoint, which is right while the interior knots are simple, as they
    // are in the interpolants here. Past the last node the result is 0.
    const NUX_CNODE *p = bs->node0;
    for (; j > 0 && p; --j)
        p = p->next;
    return p ? *p->t : 0.0;
}

// Node that starts span j, counted in the same way as the breakpoints; null past the end.
NUX_CNODE *srfskin_span(NUX_SPLINE *bs, int j)
{
    NUX_CNODE *p = bs->node0;
    for (; j > 0 && p; --j)
        p = p->next;
    return p;
}

// 1 when span j of N stays within the allowance of C over that span.
bool srfskin_span_ok(NUX_SPLINE *N, NUX_SPLINE *C, const srfskin_col &col, int j, int dim)
{
    const double ts = col.par[(size_t)j], te = col.par[(size_t)j + 1];
    // The allowance of the interval from point j to point j + 1 is stored at its upper end, so
    // entry 0 is never read here.
    const double dd = col.allow[(size_t)j + 1];
    const double ns = srfskin_knot(N, j), ne = srfskin_knot(N, j + 1);
    double rp[8], rd[8];
    // Two linked records on the stack take the intersection result; the first one's coordinates
    // arrive in rp and are compared with P below.
    NUX_CPOINT rec[2];
    rec[0].P = rp;
    rec[0].next = &rec[1];
    rec[0].prev = nullptr;
    rec[1].P = rd;
    rec[1].next = nullptr;
    rec[1].prev = &rec[0];
    NUX_CNODE *saved = N->node;
    bool ok = true;
    // Tests C at the quarter points of the interval: for parameters 2 to 4 these are 2.5, 3 and
    // 3.5. The two curves have different knots, so N is not compared at equal parameters but where
    // it crosses the plane through P normal to the tangent of C.
    for (int k = 1; k <= 3 && ok; ++k) {
        double P[8], T[8];
        if (nux_eval_bs_1(ts + k * (te - ts) / 4.0, C, P, T) < 0) {
            ok = false;
            break;
        }
        // Without a tangent there is no plane to cut with, so the span counts as not within the
        // allowance and is refined.
        if (nux_v_len(T, dim) < NUX_tol_mach) {
            ok = false;
            break;
        }
        srfskin_unit(T, dim, 0.0);
        double t = ns + k * (ne - ns) / 4.0;
        // The search starts in span j at the matching fraction of it, with a tolerance of a tenth
        // of the allowance so that its own error weighs little in the comparison. The node that N
        // had before is put back at the end.
        N->node = srfskin_span(N, j);
        if (!nux_x_sp_pln(N, &t, 0.1 * dd, P, T, rec) || nux_v_dist(rp, P, dim) >= dd)
            ok = false;
    }
    N->node = saved;
    return ok;
}

// Builds the surface from the first curve's u knots and N(0)'s v knots;
// column i takes N(i) and the weight of control point i of the first
// curve; a periodic ring repeats its first m columns.
NUX_SURFACE *srfskin_assemble(NUX_SPLINE *first, const std::vector<NUX_SPLINE *> &N, int ncols)
{
    NUX_SURFACE *S = nux_bld_srf_uv_bs(first->dim, first, N[0]);
    if (!S)
        return nullptr;
    const int d = first->dim;
    std::vector<NUX_CNODE *> fc = srfskin_nodes(first);
    NUX_SNODE *col = S->node0;
    for (size_t i = 0; i < fc.size() && col; ++i, col = col->unext) {
        // In a periodic ring the last columns repeat the first: with 5 distinct columns and degree
        // 3, columns 5, 6 and 7 take N[0], N[1] and N[2].
        const NUX_SPLINE *src = N[i < (size_t)ncols ? i : i - (size_t)ncols];
        const double w = srfskin_weight(first, fc[i]->Pw);
        NUX_SNODE *n = col;
        for (NUX_CNODE *p = src ? src->node0 : nullptr; p && n; p = p->next, n = n->vnext) {
            // The interpolants hold real coordinates, so they are multiplied by the weight again
            // where the surface stores weighted ones. The weight is the same along the whole
            // column.
            for (int k = 0; k < d; ++k)
                n->Pw[k] = S->ratu == -1 ? w * p->Pw[k] : p->Pw[k];
            if (S->ratu)
                n->Pw[d] = w;
        }
    }
    // The control points have been written directly, so derived data is dropped, and the pole and
    // form flags are set last from the finished net.
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    nux_set_formuv(S);
    return S;
}

// Columns of the ring: all n + m, or the first n of a periodic ring.
int srfskin_ncols(NUX_SPLINE *first)
{
    // Only a ring curve of form 2 for which both end queries are false has repeated control
    // points; it then needs n columns solved, and the other m are copies.
    const bool periodic = nux_get_form_bs(first) == 2 && !nux_q_bs_msek(first, 0) &&
                          !nux_q_bs_msek(first, 1);
    return periodic ? first->n : first->n + first->m;
}

// Turns the curves by a quarter: column i collects control point i of each curve, in ring order.
// The parameters and allowances start at 0 and are filled in after the first pass.
void srfskin_columns(const std::vector<NUX_SPLINE *> &ring, int ncols, std::vector<srfskin_col> &cols)
{
    const int d = ring[0]->dim;
    cols.resize((size_t)ncols);
    std::vector<std::vector<NUX_CNODE *>> nodes;
    for (NUX_SPLINE *c : ring)
        nodes.push_back(srfskin_nodes(c));
    for (int i = 0; i < ncols; ++i) {
        srfskin_col &c = cols[(size_t)i];
        for (size_t k = 0; k < ring.size(); ++k) {
            double P[8];
            srfskin_real(ring[k], nodes[k][(size_t)i]->Pw, P);
            c.P.insert(c.P.end(), P, P + d);
            c.par.push_back(0.0);
            c.allow.push_back(0.0);
        }
    }
}

// The checked ring's control columns; status 1 and false for curves that
// are not compatible.
bool srfskin_start(int a, NUX_SPLINE *first, int *status, std::vector<srfskin_col> &cols, int *ncols)
{
    *status = 0;
    std::vector<NUX_SPLINE *> ring;
    // The ring check comes first because it also rejects a null first curve. The limit of 7
    // dimensions belongs to the fixed buffers of 8 doubles used throughout the column code.
    if (!srfskin_ring(a, first, ring) || first->dim > 7) {
        *status = 1;
        return false;
    }
    *ncols = srfskin_ncols(first);
    srfskin_columns(ring, *ncols, cols);
    return true;
}

// Deletes the splines that are there and skips null entries, so a partly filled set can be passed.
void srfskin_free(std::vector<NUX_SPLINE *> &v)
{
    for (NUX_SPLINE *&s : v)
        if (s)
            nux_delete(&s);
}

} // namespace

extern "C" {

NUX_SURFACE *nux_srf_lin_cmp_bs(int a, NUX_SPLINE *first)
{
    std::vector<NUX_SPLINE *> ring;
    if (!srfskin_ring(a, first, ring))
        return nullptr;
    // Degree 1 with a - 1 spans has a control points in v, one for each curve. The control points
    // of the curves are therefore the rows of the surface, and no system has to be solved.
    NUX_SPLINE *lin = nux_bld_bs(first->dim, nullptr, nullptr, 0, 1, a - 1, 0, 0);
    if (!lin)
        return nullptr;
    nux_set_cnd_ave_kn(first, lin);
    NUX_SURFACE *S = nux_bld_srf_uv_bs(first->dim, first, lin);
    nux_delete(&lin);
    if (!S)
        return nullptr;
    // The stored form is copied unchanged, weight included, since the surface is built on the
    // first curve.
    const int len = first->dim + (first->rat ? 1 : 0);
    S->ratv = 0;
    NUX_SNODE *row = S->node0;
    for (int k = 0; k < a && row; ++k, row = row->vnext) {
        NUX_SNODE *n = row;
        for (NUX_CNODE *p = ring[(size_t)k]->node0; p && n; p = p->next, n = n->unext) {
            for (int c = 0; c < len; ++c)
                n->Pw[c] = p->Pw[c];
            // Rows are filled in ring order, so vprev already holds its final weight. The surface
            // becomes rational in v only when a positive weight differs from the one in the row
            // before.
            if (first->rat && k > 0 && n->Pw[first->dim] > 0 &&
                n->Pw[first->dim] != n->vprev->Pw[first->dim])
                S->ratv = S->ratu;
        }
    }
    S->stype = 8;
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    nux_set_formuv(S);
    return S;
}

// Works in two passes. Each column is first interpolated on its own knots, which gives the
// reference shape; then all columns are interpolated again on averaged common knots, and points
// are added until each stays near its reference. An x of 0 or less leaves out the refinement.
NUX_SURFACE *nux_srf_cub_cmp_bs_knots(int a, NUX_SPLINE *first, double x, NUX_SPLINE *S1,
                                      NUX_SPLINE *S2, int sc, int ec, int uniform, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    std::vector<srfskin_col> cols;
    int ncols = 0;
    if (!srfskin_start(a, first, status, cols, &ncols))
        return nullptr;
    const srfskin_ctx ctx{first->dim, sc, ec, S1, S2};
    const int d = first->dim;

    // First pass: each column's own interpolant, its parameters and
    // allowances.
    std::vector<NUX_SPLINE *> C((size_t)ncols, nullptr), N((size_t)ncols, nullptr);
    for (int i = 0; i < ncols; ++i) {
        srfskin_col &c = cols[(size_t)i];
        C[(size_t)i] = srfskin_first_pass(ctx, c.P, i, ncols, uniform);
        // A failed column sets status 1 but does not end the call; the common pass can still
        // interpolate its points with zero end directions.
        if (!C[(size_t)i]) {
            *status = 1;
            continue;
        }
        for (int k = 0; k < a; ++k) {
            c.par[(size_t)k] = srfskin_knot(C[(size_t)i], k);
            // The allowance is x times the parameter interval before the point. With x 0.1 and
            // parameters 0, 2 and 5 the entries are 0, 0.2 and 0.3.
            c.allow[(size_t)k] =
                (k == 0 || x <= 0) ? 0.0 : x * (c.par[(size_t)k] - c.par[(size_t)k - 1]);
        }
    }
    // The averaging reads the interpolants as a ring.
    std::vector<NUX_SPLINE *> built;
    for (NUX_SPLINE *c : C)
        if (c)
            built.push_back(c);
    if (built.empty()) {
        srfskin_free(C);
        return nullptr;
    }
    // Links the interpolants that exist into a closed ring; a single one points to itself. The
    // links serve the averaging only and are cut before the interpolants are deleted.
    for (size_t k = 0; k < built.size(); ++k) {
        built[k]->next = built[(k + 1) % built.size()];
        built[k]->prev = built[(k + built.size() - 1) % built.size()];
    }

    // Common knots, refined column by column.
    int inserted = 0, last_insert = -1;
    const bool periodic = sc == 2;
    for (int i = 0; i < ncols; ++i) {
        srfskin_col &c = cols[(size_t)i];
        // count() includes the points inserted for earlier columns, so the new spline has as many
        // spans as N[0] has now. With 5 points and 2 insertions so far it gets 6.
        NUX_SPLINE *n = nux_bld_bs(d, nullptr, nullptr, 0, 3, c.count() - 1, 0, periodic ? 2 : 0);
        N[(size_t)i] = n;
        if (!n) {
            *status = 2;
            continue;
        }
        // The first column averages the knots of all interpolants. Later ones copy those of N[0],
        // which already carry every insertion made up to then.
        if (i == 0)
            nux_set_bs_ave_kn((int)built.size(), built[0], n);
        else
            nux_set_bs_dup_kn(N[0], n);
        if (srfskin_common(ctx, n, C[(size_t)i], c.P, i, ncols))
            *status = 2;
        if (x <= 0 || !C[(size_t)i] || srfskin_degenerate(ctx, c.P, i, ncols))
            continue;
        for (int j = 0; j + 1 < c.count();) {
            if (srfskin_span_ok(n, C[(size_t)i], c, j, d)) {
                ++j;
                continue;
            }
            // The limit counts insertions over all columns together. On reaching it the column
            // stays as last solved and status is 2, but a surface can still be returned.
            if (inserted >= NUX_SKIN_MAX_INSERTIONS) {
                *status = 2;
                break;
            }
            // A data point in the middle of interval j of every column, and
            // a knot in the middle of span j of the common knots.
            const double km = 0.5 * (srfskin_knot(n, j) + srfskin_knot(n, j + 1));
            // Every column gets the point, including those not yet built, because all need the
            // same number of points for the common knots. Each uses the middle of its own
            // parameter interval.
            for (int q = 0; q < ncols; ++q) {
                srfskin_col &o = cols[(size_t)q];
                const double tm = 0.5 * (o.par[(size_t)j] + o.par[(size_t)j + 1]);
                double P[8] = {0};
                // The new point lies on the column's reference curve, or halfway between its
                // neighbours if there is none. It is computed before the insertions, which move
                // the indices after j.
                if (C[(size_t)q])
                    nux_eval_bs_0(tm, C[(size_t)q], P);
                else
                    nux_V_mid(&o.P[(size_t)j * d], &o.P[(size_t)(j + 1) * d], P, d);
                o.P.insert(o.P.begin() + (long)(j + 1) * d, P, P + d);
                o.par.insert(o.par.begin() + j + 1, tm);
                // Both halves keep the allowance of the undivided interval, so splitting does not
                // make the test stricter.
                o.allow.insert(o.allow.begin() + j + 1, o.allow[(size_t)j + 1]);
            }
            // Only columns up to i have a spline yet. N[0] is among them, which is how the new
            // knot reaches the later columns.
            for (int q = 0; q <= i; ++q)
                if (N[(size_t)q]) {
                    if (periodic)
                        nux_bsp_add_kn_eps(km, 1, N[(size_t)q], NUX_tol_knot);
                    else
                        nux_bs_add_kn(km, 1, N[(size_t)q]);
                }
            ++inserted;
            last_insert = i;
            if (srfskin_common(ctx, n, C[(size_t)i], c.P, i, ncols)) {
                *status = 2;
                break;
            }
            // One more point changes the solution along the whole column, so the spans already
            // accepted are tested again from the first.
            j = 0;
        }
    }
    // Earlier columns take the final knots.
    for (int i = 0; i < last_insert; ++i)
        if (N[(size_t)i] && srfskin_common(ctx, N[(size_t)i], C[(size_t)i], cols[(size_t)i].P, i, ncols))
            *status = 2;

    for (NUX_SPLINE *c : built)
        c->next = c->prev = nullptr;
    NUX_SURFACE *S = nullptr;
    bool all = true;
    // The surface needs every column; a single missing spline gives a null result, with status
    // already 2.
    for (NUX_SPLINE *n : N)
        all = all && n;
    if (all)
        S = srfskin_assemble(first, N, ncols);
    srfskin_free(C);
    srfskin_free(N);
    return S;
}

NUX_SURFACE *nux_srf_cub_cmp_bs(int a, NUX_SPLINE *first, double x, NUX_SPLINE *S1, NUX_SPLINE *S2,
                                int sc, int ec, int *status)
{
    return nux_srf_cub_cmp_bs_knots(a, first, x, S1, S2, sc, ec, 0, status);
}

// Takes the same first-pass interpolants but leaves the common knots to a simultaneous
// least-squares fit. S1, S2 and the end codes act only through that first pass.
NUX_SURFACE *nux_srf_cub_cmp_bs_lsq(int a, NUX_SPLINE *first, double x, NUX_SPLINE *S1,
                                    NUX_SPLINE *S2, int sc, int ec, int uniform, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    std::vector<srfskin_col> cols;
    int ncols = 0;
    if (!srfskin_start(a, first, status, cols, &ncols))
        return nullptr;
    const srfskin_ctx ctx{first->dim, sc, ec, S1, S2};
    std::vector<NUX_SPLINE *> C((size_t)ncols, nullptr), F((size_t)ncols, nullptr);
    for (int i = 0; i < ncols; ++i) {
        C[(size_t)i] = srfskin_first_pass(ctx, cols[(size_t)i].P, i, ncols, uniform);
        // Unlike in the interpolating variant, one failed column ends the call, since the fit is
        // given the whole set.
        if (!C[(size_t)i]) {
            *status = 1;
            srfskin_free(C);
            return nullptr;
        }
    }
    NUX_SURFACE *S = nullptr;
    // x goes to the fit as it is, not scaled by parameter intervals. Results 0 and 5 are both
    // accepted, provided that every column has a fitted spline.
    const int r = nux_bs_cmp_lsq_fit_sim_bs(ncols, C.data(), x, F.data());
    bool all = r == 0 || r == 5;
    for (NUX_SPLINE *f : F)
        all = all && f;
    if (!all)
        *status = 2;
    else
        S = srfskin_assemble(first, F, ncols);
    srfskin_free(C);
    srfskin_free(F);
    return S;
}

NUX_SURFACE *nux_srf_bcub_fit_pts(NUX_CPL_LIST *rows, double tol, NUX_CPOINT *T0, NUX_CPOINT *T1,
                                  int a, int b, double x, int sc, int ec, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!rows || rows->n < 2) {
        *status = 1;
        return nullptr;
    }
    int err = 0;
    // The row fit never gets a tolerance below ten times the distance tolerance, so a tol of zero
    // or less is raised to that.
    const double e = tol > 10 * NUX_tol_dist ? tol : 10 * NUX_tol_dist;
    NUX_SPLINE *ring = nux_bs_cmp_cub_fit_pts(rows, e, T0, T1, a, b, &err);
    if (!ring) {
        *status = 1;
        return nullptr;
    }
    int st = 0;
    NUX_SURFACE *S = nux_srf_cub_cmp_bs(rows->n, ring, x, nullptr, nullptr, sc, ec, &st);
    // Any trouble in the skinning is reported as 2, and 1 is kept for bad input or failed rows. A
    // surface can come back together with status 2.
    if (st || !S)
        *status = 2;
    // The row curves belong to this function and are deleted whether or not a surface was made.
    nux_db_bs_lpn(&ring, rows->n);
    return S;
}

NUX_SURFACE *nux_srf_bcub_intp(NUX_SP_ARRAY *A, double tol, NUX_CPOINT *T0, NUX_CPOINT *T1, int a,
                               int b, NUX_CPOINT *Cs, NUX_CPOINT *Ce, double x, int sc, int ec,
                               int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!A || A->nv < 2) {
        *status = 1;
        return nullptr;
    }
    int err = 0;
    NUX_SPLINE *S1 = nullptr, *S2 = nullptr;
    // Besides the ring of row curves this can return two more, S1 and S2, which go on to the
    // skinning as the inner end rows of control points.
    NUX_SPLINE *ring = nux_bs_cmp_cub_rintp(A, tol, T0, T1, a, b, Cs, Ce, &S1, &S2, &err);
    if (!ring) {
        *status = 1;
        // S1 and S2 are tested separately, as either may be set even though the ring is missing.
        if (S1)
            nux_delete(&S1);
        if (S2)
            nux_delete(&S2);
        return nullptr;
    }
    int st = 0;
    NUX_SURFACE *S = nux_srf_cub_cmp_bs(A->nv, ring, x, S1, S2, sc, ec, &st);
    if (st || !S)
        *status = 2;
    // All curves were needed only to build the surface. The ring is deleted as a list of A->nv
    // curves, S1 and S2 one by one.
    nux_db_bs_lpn(&ring, A->nv);
    if (S1)
        nux_delete(&S1);
    if (S2)
        nux_delete(&S2);
    return S;
}

} // extern "C"
