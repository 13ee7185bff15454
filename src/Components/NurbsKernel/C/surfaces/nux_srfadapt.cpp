// Adaptive bicubic approximation by local line refinement, over the
// bicubic interpolation of a grid with edge derivatives and corner twists.
#include "NurbsKernel/C/surfaces/nux_srfadapt.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

namespace {

// Gathers at most count points, following next from p. The vector borrows the points; a chain that
// ends early gives a shorter vector, which nux_bs_cub_intp_kn detects by comparing sizes.
std::vector<NUX_CPOINT *> srfadapt_chain(NUX_CPOINT *p, int count)
{
    std::vector<NUX_CPOINT *> v;
    for (; p && (int)v.size() < count; p = p->next)
        v.push_back(p);
    return v;
}

// Null entries are skipped because the row loop of nux_srf_bcub_intp_kn stores its curve pointer
// even when the interpolation failed before a curve was built.
void srfadapt_free(std::vector<NUX_SPLINE *> &v)
{
    for (NUX_SPLINE *&s : v)
        if (s)
            nux_delete(&s);
}

// Points of a chain built over plain storage.
struct srfadapt_pts {
    std::vector<double> store;
    std::vector<NUX_CPOINT> nodes;
    // The nodes hold addresses inside store and nodes, so both vectors get their final size here
    // and must not grow afterwards; a copied object would still point into its source. With dim 3,
    // node 2 has its coordinates at store[6] to store[8].
    srfadapt_pts(int n, int dim) : store((size_t)n * dim), nodes((size_t)n)
    {
        for (int k = 0; k < n; ++k) {
            nodes[(size_t)k].P = &store[(size_t)k * dim];
            nodes[(size_t)k].next = k + 1 < n ? &nodes[(size_t)k + 1] : nullptr;
            nodes[(size_t)k].prev = k > 0 ? &nodes[(size_t)k - 1] : nullptr;
        }
    }
    NUX_CPOINT *first() { return nodes.empty() ? nullptr : &nodes[0]; }
    double *at(int k) { return nodes[(size_t)k].P; }
};

// ---- The sampling grid ----

struct srfadapt_line {
    double x;
    // For a u line these are Pv at vmin and vmax; for a v line, Pu at umin and umax.
    double d0[3], d1[3]; // partials across at the two domain ends
    // Set once the line belongs to the interpolation grid. It is not cleared again, so that grid
    // can only grow from pass to pass.
    bool flag;
};

struct srfadapt_node {
    double P[3];
    int state; // 4 new or failed, 3 to check, 2 accepted, 1 interpolated
};

// The vectors stay parallel: n has one column per u line, and each column one node per v line.
// add_u and add_v both restore this before they return.
struct srfadapt_grid {
    nux_srf_fn P, Pu, Pv, Puv;
    void *data;
    double umin, umax, vmin, vmax;
    std::vector<srfadapt_line> u, v;
    std::vector<std::vector<srfadapt_node>> n; // n[iu][iv]

    srfadapt_node make(double uu, double vv, int state)
    {
        srfadapt_node nd{};
        P(uu, vv, data, nd.P);
        nd.state = state;
        return nd;
    }
    // New u line at position pos (sorted), a node on every v line.
    void add_u(size_t pos, double x, int state)
    {
        srfadapt_line l{};
        l.x = x;
        Pv(x, vmin, data, l.d0);
        Pv(x, vmax, data, l.d1);
        u.insert(u.begin() + (long)pos, l);
        std::vector<srfadapt_node> col;
        for (const srfadapt_line &w : v)
            col.push_back(make(x, w.x, state));
        n.insert(n.begin() + (long)pos, col);
    }
    // Mirror of add_u: each existing column gets its new node at the index the line has in v, so
    // n[i][j] keeps matching u[i] and v[j].
    void add_v(size_t pos, double x, int state)
    {
        srfadapt_line l{};
        l.x = x;
        Pu(umin, x, data, l.d0);
        Pu(umax, x, data, l.d1);
        v.insert(v.begin() + (long)pos, l);
        for (size_t i = 0; i < u.size(); ++i)
            n[i].insert(n[i].begin() + (long)pos, make(u[i].x, x, state));
    }
};

// Turns failed nodes into interpolation lines. States are read in the first pass and changed only
// in the second, so the visiting order does not matter. On the initial grid every node is 4 with
// neighbours in both directions, so every line is flagged and every node becomes 1.
void srfadapt_select(srfadapt_grid &g)
{
    const size_t nu = g.u.size(), nv = g.v.size();
    for (size_t i = 0; i < nu; ++i)
        for (size_t j = 0; j < nv; ++j) {
            if (g.n[i][j].state != 4)
                continue;
            // Failures in a row along one u line are answered by that line alone: if only n[3][4]
            // and n[3][5] failed, u[3] is flagged and no v line is.
            const bool vn = (j > 0 && g.n[i][j - 1].state == 4) || (j + 1 < nv && g.n[i][j + 1].state == 4);
            const bool un = (i > 0 && g.n[i - 1][j].state == 4) || (i + 1 < nu && g.n[i + 1][j].state == 4);
            if (vn)
                g.u[i].flag = true;
            if (un)
                g.v[j].flag = true;
            // An isolated failure favours neither direction, so both lines through it are flagged
            // and the node itself becomes an interpolation point.
            if (!vn && !un)
                g.u[i].flag = g.v[j].flag = true;
        }
    for (size_t i = 0; i < nu; ++i)
        for (size_t j = 0; j < nv; ++j) {
            srfadapt_node &nd = g.n[i][j];
            // A crossing of two flagged lines is interpolated whatever its earlier state. A failed
            // node with just one flagged line goes back to 3 and is checked against the next
            // surface.
            if (g.u[i].flag && g.v[j].flag)
                nd.state = 1;
            else if (nd.state == 4)
                nd.state = 3;
        }
}

NUX_SURFACE *srfadapt_interpolate(srfadapt_grid &g, const double T[4][3], int *status)
{
    std::vector<size_t> iu, iv;
    for (size_t i = 0; i < g.u.size(); ++i)
        if (g.u[i].flag)
            iu.push_back(i);
    for (size_t j = 0; j < g.v.size(); ++j)
        if (g.v[j].flag)
            iv.push_back(j);
    const int nu = (int)iu.size(), nv = (int)iv.size();
    // The interpolation grid as linked points over the nodes' coordinates.
    std::vector<NUX_SRFPT> pts((size_t)nu * nv);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            NUX_SRFPT &p = pts[(size_t)(j * nu + i)];
            // Borrows the coordinates stored in the grid node, so no line may be inserted into g
            // while pts is in use: insertion can reallocate the columns.
            p.P = g.n[iu[(size_t)i]][iv[(size_t)j]].P;
            p.unext = i + 1 < nu ? &pts[(size_t)(j * nu + i + 1)] : nullptr;
            p.uprev = i > 0 ? &pts[(size_t)(j * nu + i - 1)] : nullptr;
            p.vnext = j + 1 < nv ? &pts[(size_t)((j + 1) * nu + i)] : nullptr;
            p.vprev = j > 0 ? &pts[(size_t)((j - 1) * nu + i)] : nullptr;
        }
    // ru0 and ru1 take one u partial per selected v line, cv0 and cv1 one v partial per selected u
    // line. The knots are one-dimensional points because the interpolator takes them as chains.
    srfadapt_pts ru0(nv, 3), ru1(nv, 3), cv0(nu, 3), cv1(nu, 3), uk(nu, 1), vk(nv, 1);
    for (int j = 0; j < nv; ++j) {
        const srfadapt_line &l = g.v[iv[(size_t)j]];
        nux_V_copy(l.d0, ru0.at(j), 3);
        nux_V_copy(l.d1, ru1.at(j), 3);
        vk.at(j)[0] = l.x;
    }
    for (int i = 0; i < nu; ++i) {
        const srfadapt_line &l = g.u[iu[(size_t)i]];
        nux_V_copy(l.d0, cv0.at(i), 3);
        nux_V_copy(l.d1, cv1.at(i), 3);
        uk.at(i)[0] = l.x;
    }
    return nux_srf_bcub_intp_kn(&pts[0], ru0.first(), ru1.first(), cv0.first(), cv1.first(), T[0],
                                T[1], T[2], T[3], uk.first(), vk.first(), 3, status);
}

void srfadapt_refine(srfadapt_grid &g)
{
    for (size_t i = 0; i + 1 < g.u.size(); ++i)
        if (g.u[i].flag && g.u[i + 1].flag) {
            g.add_u(i + 1, 0.5 * (g.u[i].x + g.u[i + 1].x), 3);
            // Steps over the inserted line, so the next pair starts at the old right-hand line.
            ++i;
        }
    // Runs after the u pass, so the new v lines are sampled on the new u lines as well, which
    // gives nodes inside the cells and not just on their edges.
    for (size_t j = 0; j + 1 < g.v.size(); ++j)
        if (g.v[j].flag && g.v[j + 1].flag) {
            g.add_v(j + 1, 0.5 * (g.v[j].x + g.v[j + 1].x), 3);
            ++j;
        }
}

// 1 when some node failed its check.
bool srfadapt_check(srfadapt_grid &g, NUX_SURFACE *S, double tol)
{
    bool failed = false;
    for (size_t i = 0; i < g.u.size(); ++i)
        for (size_t j = 0; j < g.v.size(); ++j) {
            srfadapt_node &nd = g.n[i][j];
            if (nd.state != 3)
                continue;
            double Q[3];
            // A negative evaluation result counts as a failed node, and the short circuit then
            // keeps Q out of the distance test.
            const bool ok = nux_eval2_0(g.u[i].x, g.v[j].x, S, Q) >= 0 &&
                            nux_q_dist(Q, nd.P, tol, 3);
            nd.state = ok ? 2 : 4;
            failed = failed || !ok;
        }
    return failed;
}

// Reading ends at cpn even if the chain goes on. A null list gives an empty vector, which
// nux_srf_proc rejects as fewer than two knots.
std::vector<double> srfadapt_values(NUX_CP_LIST *l)
{
    std::vector<double> v;
    for (NUX_CPOINT *p = l ? l->cp1 : nullptr; p; p = p->next) {
        v.push_back(p->P[0]);
        if (p == l->cpn)
            break;
    }
    return v;
}

} // namespace

extern "C" {

// Cubic through count points with n = count - 1 spans and n + 3 control points. Two at each end
// follow from the end points and derivatives, the count - 2 between them from a linear system: 5
// points give 7 control points, 4 set directly and 3 solved. A spline passed in *bs is reused and
// must have degree 3 and n spans; a new one belongs to the caller, even when the status reports an
// error.
int nux_bs_cub_intp_kn(NUX_SPLINE **bs, NUX_CPOINT *knots, int count, NUX_CPOINT *points,
                       const double *D0, const double *D1, int dim, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!bs || count < 2 || !points || dim < 1) {
        *status = 1;
        return 1;
    }
    const int n = count - 1;
    if (!*bs)
        *bs = nux_bld_bs_kn(dim, nullptr, nullptr, 0, 3, n, 0, 0, 1);
    NUX_SPLINE *s = *bs;
    if (!s || s->n != n || s->m != 3) {
        *status = 1;
        return 1;
    }
    std::vector<NUX_CPOINT *> Q = srfadapt_chain(points, count);
    if ((int)Q.size() < count) {
        *status = 1;
        return 1;
    }
    // Without knots the spline keeps its own. They must be written before the interval lengths are
    // read below, because the end control points depend on them.
    if (knots) {
        NUX_CPOINT *k = knots;
        NUX_CNODE *nd = s->node0;
        for (int i = 0; i <= n && k && nd; ++i, k = k->next, nd = nd->next)
            *nd->t = k->P[0];
        nux_bs_changed(s, NUX_CHG_DERIVED);
    }
    std::vector<NUX_CNODE *> cp;
    for (NUX_CNODE *p = s->node0; p; p = p->next)
        cp.push_back(p);
    const double t0 = *s->node0->t, t1 = *s->node0->next->t;
    const double tn = *s->noden->t, tn1 = *s->noden->prev->t;
    for (int c = 0; c < dim; ++c) {
        cp[0]->Pw[c] = Q[0]->P[c];
        cp[(size_t)n + 2]->Pw[c] = Q[(size_t)n]->P[c];
        // The end derivative of a clamped cubic is 3 (P1 - P0) / (t1 - t0), solved here for P1: P0
        // = 0, D0 = 6 and an interval of 0.5 give P1 = 1. Without a derivative the end point is
        // repeated.
        cp[1]->Pw[c] = D0 ? Q[0]->P[c] + (t1 - t0) / 3.0 * D0[c] : Q[0]->P[c];
        cp[(size_t)n + 1]->Pw[c] = D1 ? Q[(size_t)n]->P[c] - (tn - tn1) / 3.0 * D1[c] : Q[(size_t)n]->P[c];
    }
    // With two points the four end assignments have already filled all four control points.
    if (count >= 3) {
        s->node = s->node0;
        nux_set_cub_int_coef_soe(s, count - 2, Q[1], D0 ? 1 : 3, D1 ? 1 : 3, status);
        s->node = s->node0;
    }
    nux_bs_changed(s, NUX_CHG_DERIVED);
    return *status;
}

// Tensor-product interpolation: each row becomes a cubic in u, then the control points of these
// curves are interpolated column by column in v. A grid of nu by nv points gives nu + 2 by nv + 2
// control points. The caller owns the result; the intermediate curves are freed on the common path
// at the end.
NUX_SURFACE *nux_srf_bcub_intp_kn(NUX_SRFPT *rows, NUX_CPOINT *Ru0, NUX_CPOINT *Ru1,
                                  NUX_CPOINT *Cv0, NUX_CPOINT *Cv1, const double *T00,
                                  const double *T10, const double *T01, const double *T11,
                                  NUX_CPOINT *uknots, NUX_CPOINT *vknots, int dim, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!rows || !Ru0 || !Ru1 || !Cv0 || !Cv1 || !T00 || !T10 || !T01 || !T11 || dim < 1) {
        *status = 1;
        return nullptr;
    }
    int nu = 0, nv = 0;
    for (NUX_SRFPT *p = rows; p; p = p->unext)
        ++nu;
    for (NUX_SRFPT *p = rows; p; p = p->vnext)
        ++nv;
    std::vector<NUX_SPLINE *> R;
    NUX_SPLINE *bottom = nullptr, *top = nullptr;
    std::vector<NUX_SPLINE *> work;
    NUX_SURFACE *S = nullptr;
    NUX_SRFPT *row = rows;
    NUX_CPOINT *a = Ru0, *b = Ru1;
    for (int j = 0; j < nv && *status == 0; ++j, row = row->vnext, a = a ? a->next : a,
             b = b ? b->next : b) {
        NUX_CP_LIST *l = nux_cpt_spt_row(row, nullptr, nu, dim);
        NUX_SPLINE *c = nullptr;
        nux_bs_cub_intp_kn(&c, uknots, nu, l->cp1, a ? a->P : nullptr, b ? b->P : nullptr, dim, status);
        nux_db_cpl(&l);
        R.push_back(c);
        // The v partials along the bottom edge are interpolated in u too, with the twists as end
        // derivatives. Control point k of this curve then serves as the end derivative of column
        // k.
        if (j == 0 && *status == 0)
            nux_bs_cub_intp_kn(&bottom, uknots, nu, Cv0, T00, T10, dim, status);
        if (j == nv - 1 && *status == 0)
            nux_bs_cub_intp_kn(&top, uknots, nu, Cv1, T01, T11, dim, status);
    }
    if (*status == 0) {
        // Ring of the row curves at their first control points.
        for (size_t j = 0; j < R.size(); ++j) {
            // The ring lets nux_cpt_bsl_col step from row to row, while node marks the column
            // being read.
            R[j]->next = R[(j + 1) % R.size()];
            R[j]->prev = R[(j + R.size() - 1) % R.size()];
            R[j]->node = R[j]->node0;
        }
        NUX_CNODE *pb = bottom->node0, *pt = top->node0;
        for (int k = 0; k < nu + 2 && *status == 0; ++k) {
            NUX_CP_LIST *l = nux_cpt_bsl_col(R[0], nullptr, nv);
            NUX_SPLINE *c = nullptr;
            nux_bs_cub_intp_kn(&c, vknots, nv, l->cp1, pb->Pw, pt->Pw, dim, status);
            nux_db_cpl(&l);
            // The surface takes its v knots from a column curve, so it cannot be built before the
            // first one exists.
            if (*status == 0 && k == 0) {
                S = nux_bld_srf_uv_bs(dim, R[0], c);
                if (!S) {
                    int st = 0;
                    nux_error(4283, 1, NUX_ERR_DEGENERATE, 2, &st);
                    if (c)
                        nux_delete(&c);
                    break;
                }
            }
            if (*status == 0 && S) {
                NUX_SNODE *col = S->node0;
                for (int q = 0; q < k; ++q)
                    col = col->unext;
                nux_snd_bs(c, col);
            }
            if (c)
                nux_delete(&c);
            // All row curves advance together with pb and pt, so points and end derivatives belong
            // to the same column.
            for (NUX_SPLINE *r : R)
                r->node = r->node->next;
            pb = pb->next;
            pt = pt->next;
        }
        // Undoes the ring, also after the break above, before the curves are deleted one at a
        // time.
        for (NUX_SPLINE *r : R)
            r->next = r->prev = nullptr;
    }
    if (*status && S)
        nux_delete(&S);
    if (S) {
        nux_srf_drop_derived(S);
        nux_set_poleuv(S);
    }
    srfadapt_free(R);
    if (bottom)
        nux_delete(&bottom);
    if (top)
        nux_delete(&top);
    return S;
}

NUX_CP_LIST *nux_cpt_spt_row(NUX_SRFPT *chain, NUX_CP_LIST *list, int count, int dim)
{
    if (!list)
        list = nux_bld_cpl(nullptr, nullptr, count, dim);
    if (!list)
        return nullptr;
    NUX_CPOINT *q = list->cp1;
    for (int k = 0; k < count && chain && q; ++k, chain = chain->unext, q = q->next)
        nux_V_copy(chain->P, q->P, dim);
    return list;
}

// Copies the control point at each spline's current node, weight included when rational. A ring
// has no end, so count bounds the walk; a spline without a control point still uses up its list
// entry, which keeps later entries in step.
NUX_CP_LIST *nux_cpt_bsl_col(NUX_SPLINE *ring, NUX_CP_LIST *list, int count)
{
    if (!ring)
        return list;
    const int len = ring->dim + (ring->rat ? 1 : 0);
    if (!list)
        list = nux_bld_cpl(nullptr, nullptr, count, len);
    if (!list)
        return nullptr;
    NUX_CPOINT *q = list->cp1;
    NUX_SPLINE *s = ring;
    for (int k = 0; k < count && s && q; ++k, s = s->next, q = q->next)
        if (s->node && s->node->Pw)
            nux_V_copy(s->node->Pw, q->P, len < list->dim ? len : list->dim);
    return list;
}

// Writes the curve's control points up one surface column, starting at node and following vnext;
// the shorter chain ends the copy.
void nux_snd_bs(NUX_SPLINE *bs, NUX_SNODE *node)
{
    if (!bs || !node)
        return;
    const int len = bs->dim + (bs->rat ? 1 : 0);
    for (NUX_CNODE *p = bs->node0; p && node; p = p->next, node = node->vnext)
        nux_V_copy(p->Pw, node->Pw, len);
}

// Interpolates at the given knots, samples midlines, and adds lines where the surface misses them
// by more than tol. The knot lists must ascend, since their first and last values become the
// domain. At maxit the last surface is returned without a check against tol.
NUX_SURFACE *nux_srf_proc(nux_srf_fn P, nux_srf_fn Pu, nux_srf_fn Pv, nux_srf_fn Puv,
                          NUX_CP_LIST *uknots, NUX_CP_LIST *vknots, void *data, double tol,
                          int maxit, int *iters, int *status)
{
    int d1, d2;
    if (!iters)
        iters = &d1;
    if (!status)
        status = &d2;
    *iters = 0;
    *status = 0;
    const std::vector<double> uk = srfadapt_values(uknots), vk = srfadapt_values(vknots);
    if (!P || !Pu || !Pv || !Puv || uk.size() < 2 || vk.size() < 2) {
        *status = 1;
        return nullptr;
    }
    srfadapt_grid g;
    g.P = P;
    g.Pu = Pu;
    g.Pv = Pv;
    g.Puv = Puv;
    g.data = data;
    g.umin = uk.front();
    g.umax = uk.back();
    g.vmin = vk.front();
    g.vmax = vk.back();
    // The first u line makes the v line vmin; the other v knots follow.
    g.v.push_back(srfadapt_line{});
    g.v[0].x = g.vmin;
    Pu(g.umin, g.vmin, data, g.v[0].d0);
    Pu(g.umax, g.vmin, data, g.v[0].d1);
    // With one v line present, each call makes a column of one node; the add_v calls below then
    // extend all columns.
    for (double x : uk)
        g.add_u(g.u.size(), x, 4);
    for (size_t j = 1; j < vk.size(); ++j)
        g.add_v(g.v.size(), vk[j], 4);

    double T[4][3];
    // Corner order T00, T10, T01, T11, as the interpolator expects. Refinement only inserts lines
    // inside the domain, so one evaluation serves all passes.
    const double cu[4] = {g.umin, g.umax, g.umin, g.umax}, cv[4] = {g.vmin, g.vmin, g.vmax, g.vmax};
    for (int q = 0; q < 4; ++q) {
        const int r = Puv(cu[q], cv[q], data, T[q]);
        if (r) {
            *status = r;
            return nullptr;
        }
    }
    NUX_SURFACE *S = nullptr;
    for (;;) {
        srfadapt_select(g);
        if (S)
            nux_delete(&S);
        S = srfadapt_interpolate(g, T, status);
        if (*status && S)
            nux_delete(&S);
        if (S)
            srfadapt_refine(g);
        const int before = *iters;
        ++*iters;
        // before counts earlier passes, so maxit 0 still builds one surface and maxit 3 allows up
        // to four.
        if (before >= maxit || !S)
            break;
        if (!srfadapt_check(g, S, tol))
            break;
    }
    if (S) {
        nux_box(S);
        nux_set_formuv(S);
    }
    return S;
}

} // extern "C"
