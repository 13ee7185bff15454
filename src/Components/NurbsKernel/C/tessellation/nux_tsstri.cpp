// Finishing a tessellation: short edges contracted away and polygons cut
// into triangles along their best parameter-space diagonals.
#include "NurbsKernel/C/tessellation/nux_tsstri.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <unordered_set>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tsslocal.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

bool tsstri_is_te(const void *obj) { return obj && nux_id_object(const_cast<void *>(obj)) == NUX_TEDGE_ID; }

// Distance of an end from the nearer end of its trimming edge, as a
// fraction of the trimming curve's domain.
double tsstri_end_margin(const NUX_TSS_END &end)
{
    auto *te = static_cast<const NUX_TEDGE *>(end.obj);
    NUX_SPLINE *first = nullptr;
    const int n = nux_tss_pedge_splines(te->pedge, &first);
    NUX_SPLINE *last = first;
    for (int i = 1; i < n && last && last->next; ++i)
        last = last->next;
    if (n < 1 || !first->node0 || !last || !last->noden)
        return 0.0;
    const double a = *first->node0->t, b = *last->noden->t;
    if (b == a)
        return 0.0;
    const double f = (end.s - a) / (b - a);
    return nux_tss_fmin(f, 1.0 - f);
}

double tsstri_d2(const double *p, const double *q, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += (p[i] - q[i]) * (p[i] - q[i]);
    return s;
}

using TssTriLoop = NuxLocalVec<NUX_TSS_EDGE *, 16>;

void tsstri_loop(const NUX_TSS_POLY *p, TssTriLoop &out)
{
    NUX_TSS_EDGE *e = p->edge0;
    for (int i = 0; i < p->num_edge && e; ++i, e = e->pnext)
        out.push_back(e);
}

NUX_TSS_EDGE *tsstri_new_edge(NUX_TSS_MESH *mesh)
{
    NUX_TSS_EDGE *e = nux_tss_fetch_edge(mesh);
    e->flag = mesh->num_edge;
    nux_tss_mesh_add_edge(mesh, e);
    return e;
}

// Splits P along the diagonal from E1's start to E2's end; the run after
// E2 up to E1's predecessor becomes the new polygon, which is returned.
NUX_TSS_POLY *tsstri_split(NUX_TSS_MESH *mesh, NUX_TSS_POLY *P, NUX_TSS_EDGE *E1, NUX_TSS_EDGE *E2)
{
    NUX_TSS_EDGE *E1p = E1->pprev, *E2s = E2->pnext;
    NUX_TSS_POLY *Q = nux_tss_poly_split_in_two(mesh, P, E2s, E1p);
    NUX_TSS_EDGE *D = tsstri_new_edge(mesh);
    nux_tss_edge_copy_vert_data(E2, 1, D, 0);
    nux_tss_edge_copy_vert_data(E1, 0, D, 1);
    nux_tss_poly_add_edge(P, D, E1);
    NUX_TSS_EDGE *Dt = tsstri_new_edge(mesh);
    nux_tss_edge_copy_vert_data(E1p, 1, Dt, 0);
    nux_tss_edge_copy_vert_data(E2s, 0, Dt, 1);
    nux_tss_poly_add_edge(Q, Dt, E2s);
    nux_tss_edge_set_twin(D, Dt);
    return Q;
}

// Accepts the diagonal from E1's start to E2's end of P, with its score.
bool tsstri_diagonal(const NUX_TSS_POLY *P, NUX_TSS_EDGE *E1, NUX_TSS_EDGE *E2, double *score)
{
    const double *A = E1->vert[0]->xyz, *B = E2->vert[1]->xyz;
    const double *a = E1->end[0].uv, *b = E2->end[1].uv;
    const double L = std::sqrt(tsstri_d2(A, B, 3));
    if (L < nux_tss_dist_tol())
        return false;
    if (!nux_tss_q_uv_in_poly(P, 0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])))
        return false;
    // Chain 1 runs E1..E2, chain 2 the rest of the loop.
    NUX_TSS_EDGE *chains[2][2] = {{E1, E2}, {E2->pnext, E1->pprev}};
    double sum[2] = {0, 0};
    int cnt[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        NUX_TSS_EDGE *first = chains[c][0], *last = chains[c][1];
        for (NUX_TSS_EDGE *e = first;; e = e->pnext) {
            double s1, t1, s2, t2;
            const int k = nux_2dx_segment_segment(e->end[0].uv, e->end[1].uv, a, b, NUX_tol_mach10, &s1, &t1, &s2, &t2);
            const bool touches = e == first || e == last;
            if (k == 2 || (k != 0 && !touches))
                return false;
            if (e != first) {
                double F[3], t;
                int flag = 0;
                const double d = nux_d_pt_to_ln(A, B, e->vert[0]->xyz, F, &t, 3, &flag);
                if (flag != 2) {
                    if (d < nux_tss_dist_tol())
                        return false;
                    sum[c] += d;
                    ++cnt[c];
                }
            }
            if (e == last)
                break;
        }
    }
    if (cnt[0] > 0 && cnt[1] > 0)
        *score = nux_tss_fmin(sum[0] / cnt[0], sum[1] / cnt[1]);
    else if (cnt[0] > 0)
        *score = sum[0] / cnt[0];
    else if (cnt[1] > 0)
        *score = sum[1] / cnt[1];
    else
        *score = L;
    return true;
}

bool tsstri_at(const double *uv, double u, double v)
{
    return std::fabs(uv[0] - u) <= NUX_tol_knot && std::fabs(uv[1] - v) <= NUX_tol_knot;
}

int tsstri_refine(NUX_TSS_OBP *obp, NUX_TSS_MESH *mesh, NUX_TSS_POLY *P);

int tsstri_split_and_refine(NUX_TSS_OBP *obp, NUX_TSS_MESH *mesh, NUX_TSS_POLY *P, NUX_TSS_EDGE *E1,
                            NUX_TSS_EDGE *E2)
{
    NUX_TSS_POLY *Q = tsstri_split(mesh, P, E1, E2);
    const int a = tsstri_refine(obp, mesh, P);
    return a + tsstri_refine(obp, mesh, Q) + 1;
}

int tsstri_fan(NUX_TSS_OBP *obp, NUX_TSS_MESH *mesh, NUX_TSS_POLY *P, double cu, double cv)
{
    double X[3];
    if (nux_tss_eval2_0(cu, cv, obp, X) < 0)
        return 0;
    NUX_TSS_EDGE *first = P->edge0;
    NUX_TSS_VERT *V = nux_tss_fetch_vert(mesh);
    V->flag = mesh->num_vert;
    nux_tss_mesh_add_vert(mesh, V);
    nux_tss_vert_set_xyz(V, X);
    NUX_TSS_EDGE *G = tsstri_new_edge(mesh);
    nux_tss_edge_set_vert(G, 0, V);
    G->end[0].obj = obp->obj;
    G->end[0].uv[0] = cu;
    G->end[0].uv[1] = cv;
    nux_tss_edge_copy_vert_data(first, 0, G, 1);
    nux_tss_poly_add_edge(P, G, first);
    NUX_TSS_EDGE *Gt = tsstri_new_edge(mesh);
    nux_tss_edge_copy_vert_data(G, 1, Gt, 0);
    nux_tss_edge_copy_vert_data(G, 0, Gt, 1);
    nux_tss_poly_add_edge(P, Gt, G);
    nux_tss_edge_set_twin(G, Gt);
    tsstri_split(mesh, P, first->pnext, Gt);
    int splits = 1;
    while (P->num_edge > 3) {
        NUX_TSS_EDGE *E1 = P->edge0;
        for (int i = 0; i < P->num_edge && E1->vert[0] != V; ++i)
            E1 = E1->pnext;
        if (E1->vert[0] != V)
            break;
        tsstri_split(mesh, P, E1, E1->pprev->pprev->pprev);
        ++splits;
    }
    return splits;
}

int tsstri_refine(NUX_TSS_OBP *obp, NUX_TSS_MESH *mesh, NUX_TSS_POLY *P)
{
    const int n = P->num_edge;
    if (n <= 3)
        return 0;
    TssTriLoop E;
    tsstri_loop(P, E);
    if (n == 4) {
        double umin, umax, vmin, vmax;
        nux_tss_poly_get_uv_maxmin(P, &umin, &umax, &vmin, &vmax);
        for (int i = 0; i < 4; ++i) {
            if (!tsstri_at(E[static_cast<size_t>(i)]->end[0].uv, umin, vmin))
                continue;
            if (tsstri_at(E[static_cast<size_t>((i + 1) % 4)]->end[0].uv, umax, vmin) &&
                tsstri_at(E[static_cast<size_t>((i + 2) % 4)]->end[0].uv, umax, vmax) &&
                tsstri_at(E[static_cast<size_t>((i + 3) % 4)]->end[0].uv, umin, vmax)) {
                tsstri_split(mesh, P, E[static_cast<size_t>(i)], E[static_cast<size_t>((i + 1) % 4)]);
                return 1;
            }
            break;
        }
    }
    double cu, cv;
    nux_tss_poly_get_uv_centroid(P, &cu, &cv);
    auto at = [&](int i) { return E[static_cast<size_t>(((i % n) + n) % n)]; };
    // Diagonal from vertex i (start of edge i) to vertex j (end of edge j-1).
    auto test = [&](int i, int j, double *score) { return tsstri_diagonal(P, at(i), at(j - 1), score); };
    const int h = n / 2;
    if (n > 5) {
        int best = -1;
        double bd = 0;
        for (int i = 0; i < n; ++i) {
            const double d = tsstri_d2(at(i)->end[0].uv, at(i + h)->end[1].uv, 2);
            if (best < 0 || d < bd) {
                best = i;
                bd = d;
            }
        }
        double sc;
        if (tsstri_diagonal(P, at(best), at(best + h), &sc))
            return tsstri_split_and_refine(obp, mesh, P, at(best), at(best + h));
        const int pairs = n % 2 == 0 ? h : n;
        int bi = -1;
        double bs = 0;
        for (int i = 0; i < pairs; ++i)
            if (test(i, i + h, &sc) && (bi < 0 || sc > bs)) {
                bi = i;
                bs = sc;
            }
        if (bi >= 0)
            return tsstri_split_and_refine(obp, mesh, P, at(bi), at(bi + h - 1));
    }
    int bi = -1, bj = -1;
    double bs = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            double sc;
            if (test(i, j, &sc) && (bi < 0 || sc > bs)) {
                bi = i;
                bj = j;
                bs = sc;
            }
        }
        if (n > 5 && bi >= 0)
            break;
    }
    if (bi >= 0)
        return tsstri_split_and_refine(obp, mesh, P, at(bi), at(bj - 1));
    if (!nux_tss_q_poly_uv_convex(P))
        return 0;
    return tsstri_fan(obp, mesh, P, cu, cv);
}

// Largest squared cosine of the triangle's angles; 1 when it collapses.
double tsstri_worst(const double *a, const double *b, const double *c)
{
    const double *p[3] = {a, b, c};
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        const double *o = p[i], *x = p[(i + 1) % 3], *y = p[(i + 2) % 3];
        const double dx = tsstri_d2(x, o, 3), dy = tsstri_d2(y, o, 3);
        if (dx < NUX_tol_mach10 || dy < NUX_tol_mach10)
            return 1.0;
        const double dot = (x[0] - o[0]) * (y[0] - o[0]) + (x[1] - o[1]) * (y[1] - o[1]) + (x[2] - o[2]) * (y[2] - o[2]);
        worst = nux_tss_fmax(worst, dot * dot / (dx * dy));
    }
    return worst;
}

double tsstri_cross(const double *o, const double *x, const double *y)
{
    return (x[0] - o[0]) * (y[1] - o[1]) - (x[1] - o[1]) * (y[0] - o[0]);
}

bool tsstri_swap_ok(const NUX_TSS_EDGE *E)
{
    const NUX_TSS_EDGE *T = E->twin;
    if (!T || !E->owner || !T->owner || E->owner->num_edge != 3 || T->owner->num_edge != 3 || E->bnd != 0 ||
        E->flag > T->flag)
        return false;
    const double *P = E->end[0].uv, *Q = E->end[1].uv, *R = E->pnext->end[1].uv, *S = T->pnext->end[1].uv;
    const double t = NUX_tol_mach10;
    if (tsstri_cross(Q, R, S) < t || tsstri_cross(R, P, Q) < t || tsstri_cross(P, S, R) < t || tsstri_cross(S, Q, P) < t)
        return false;
    const double *p = E->vert[0]->xyz, *q = E->vert[1]->xyz, *r = E->pnext->vert[1]->xyz, *s = T->pnext->vert[1]->xyz;
    const double old = nux_tss_fmax(tsstri_worst(p, r, q), tsstri_worst(q, s, p));
    if (old <= 0.75)
        return false;
    return nux_tss_fmax(tsstri_worst(r, q, s), tsstri_worst(s, p, r)) < (old - 1.0) * 4.0 * old + 1.0;
}

// Turns the diagonal E of the two triangles E, E1, E2 and T, T1, T2.
void tsstri_flip(NUX_TSS_EDGE *E)
{
    NUX_TSS_EDGE *T = E->twin;
    NUX_TSS_POLY *pe = E->owner, *pt = T->owner;
    NUX_TSS_EDGE *E1 = E->pnext, *E2 = E1->pnext, *T1 = T->pnext, *T2 = T1->pnext;
    nux_tss_edge_extract_from_poly(pe, E2);
    nux_tss_poly_add_edge(pt, E2, T1);
    nux_tss_edge_extract_from_poly(pt, T2);
    nux_tss_poly_add_edge(pe, T2, E1);
    nux_tss_edge_copy_vert_data(E1, 1, E, 0);
    nux_tss_edge_copy_vert_data(T2, 0, E, 1);
    nux_tss_edge_copy_vert_data(T1, 1, T, 0);
    nux_tss_edge_copy_vert_data(E2, 0, T, 1);
    for (NUX_TSS_EDGE *x : {E, E1, E2, T, T1, T2})
        x->vert[0]->edge = x;
}

bool tsstri_poly_fails(NUX_TSS_OBP *obp, const NUX_TSS_SETUP *setup, const NUX_TSS_POLY *p)
{
    double umin, umax, vmin, vmax, su, sv;
    nux_tss_poly_get_uv_maxmin(p, &umin, &umax, &vmin, &vmax);
    return nux_tss_poly_check_subd_crit(obp, p, setup, umin, umax, vmin, vmax, &su, &sv) != 0;
}

// Distance of an edge's chord midpoint from the surface, along the normal
// at the surface point over its parameter midpoint (a parametrisation that
// runs unevenly moves that point along the surface, which is no
// deviation); -1 when it cannot be evaluated. The point comes from the
// cell checks' memo where they evaluated it (a cell side's midpoint), and
// then the normal is needed only where the full distance is over ftol.
double tsstri_mid_dev(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *E, double ftol, double *S)
{
    const double uv[2] = {0.5 * (E->end[0].uv[0] + E->end[1].uv[0]), 0.5 * (E->end[0].uv[1] + E->end[1].uv[1])};
    double Su[3], Sv[3];
    const bool known = nux_tss_pt_memo_find(obp->obj, uv, S) != 0;
    if (!known && nux_tss_eval2_1(uv[0], uv[1], obp, S, Su, Sv) < 0)
        return -1;
    double d[3];
    for (int c = 0; c < 3; ++c)
        d[c] = 0.5 * (E->vert[0]->xyz[c] + E->vert[1]->xyz[c]) - S[c];
    const double full = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(full > ftol))
        return full;
    if (known && nux_tss_eval2_1(uv[0], uv[1], obp, S, Su, Sv) < 0)
        return -1;
    const double N[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
    const double n = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    if (n < NUX_tol_mach10)
        return full;
    return std::fabs(d[0] * N[0] + d[1] * N[1] + d[2] * N[2]) / n;
}

// Whether the surface point over an edge's parameter midpoint lies
// between its ends: within the chord's length of the chord's midpoint. An
// edge from a seam's vertex, taken with that vertex's parameters on the
// seam's other side, spans the surface the other way round, and its
// parameter midpoint lies across the surface (half a turn round a
// sphere's axis).
bool tsstri_mid_between(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *E)
{
    const double uv[2] = {0.5 * (E->end[0].uv[0] + E->end[1].uv[0]), 0.5 * (E->end[0].uv[1] + E->end[1].uv[1])};
    double S[3], Su[3], Sv[3];
    if (nux_tss_pt_memo_find(obp->obj, uv, S) == 0 && nux_tss_eval2_1(uv[0], uv[1], obp, S, Su, Sv) < 0)
        return false;
    const double *a = E->vert[0]->xyz, *b = E->vert[1]->xyz;
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double d = 0.5 * (a[c] + b[c]) - S[c];
        d2 += d * d;
    }
    return d2 <= tsstri_d2(a, b, 3);
}

// Cuts E at vertex V (its parameter midpoint): E keeps its start, a new
// edge after it runs from V to the old end. The new edge.
NUX_TSS_EDGE *tsstri_insert_mid(NUX_TSS_OBP *obp, NUX_TSS_MESH *mesh, NUX_TSS_EDGE *E, NUX_TSS_VERT *V)
{
    NUX_TSS_EDGE *F = tsstri_new_edge(mesh);
    F->bnd = E->bnd;
    nux_tss_edge_copy_vert_data(E, 1, F, 1);
    NUX_TSS_END mid = E->end[0];
    // A vertex inside the surface belongs to the object, not to a trimming edge.
    if (E->end[1].obj != mid.obj || tsstri_is_te(mid.obj))
        mid.obj = obp->obj;
    for (int c = 0; c < 2; ++c)
        mid.uv[c] = 0.5 * (E->end[0].uv[c] + E->end[1].uv[c]);
    if (E->end[1].s != mid.s || E->end[1].t != mid.t)
        mid.s = mid.t = 0;
    nux_tss_edge_set_vert(F, 0, V);
    F->end[0] = mid;
    nux_tss_edge_set_vert(E, 1, V);
    E->end[1] = mid;
    nux_tss_poly_add_edge(E->owner, F, E->pnext);
    return F;
}

// A triangle that got vertex V on one side, back into two triangles by
// the cut from V to the opposite corner.
void tsstri_cut_from(NUX_TSS_MESH *mesh, NUX_TSS_POLY *P, NUX_TSS_VERT *V)
{
    if (P->num_edge != 4)
        return;
    NUX_TSS_EDGE *F = P->edge0;
    for (int i = 0; i < 4 && F->vert[0] != V; ++i)
        F = F->pnext;
    if (F->vert[0] == V)
        tsstri_split(mesh, P, F, F->pnext);
}

// Whether an edge may be cut at its parameter midpoint: not a chord of a
// trimming edge, whose midpoint lies on the trimming curve instead.
bool tsstri_cuttable(const NUX_TSS_EDGE *E)
{
    if (!E->owner || !E->vert[0] || !E->vert[1] || E->owner->num_edge != 3)
        return false;
    if (E->bnd != 0 && tsstri_is_te(E->end[0].obj) && tsstri_is_te(E->end[1].obj))
        return false;
    return !E->twin || (E->twin->owner && E->twin->owner->num_edge == 3 && E->twin->vert[0] == E->vert[1] &&
                        E->twin->vert[1] == E->vert[0]);
}

// Whether E's twin stands for the pair in the pass: the twin is cut with
// E, so of the two only the one starting at the smaller point (by
// coordinates) is checked.
bool tsstri_twin_checks(const NUX_TSS_EDGE *E)
{
    const NUX_TSS_EDGE *T = E->twin;
    if (!T || !tsstri_cuttable(T))
        return false;
    const double *a = E->vert[0]->xyz, *b = E->vert[1]->xyz;
    return std::lexicographical_compare(b, b + 3, a, a + 3);
}

// The vertex a contraction of x keeps: the one farther into its trimming
// edge.
int tsstri_kept_end(const NUX_TSS_EDGE *x)
{
    if (!tsstri_is_te(x->end[0].obj))
        return 1;
    if (!tsstri_is_te(x->end[1].obj))
        return 0;
    return tsstri_end_margin(x->end[1]) >= tsstri_end_margin(x->end[0]) ? 1 : 0;
}

// Contracts the edges short(e) finds, keeping the vertex farther into its
// trimming edge, always the first short edge in the ring's order. The
// first few are found by a walk from the ring's start after each one; past
// those, only the edges at the kept vertex change length, and each
// contraction looks at them again through the edges kept at each vertex,
// not at the whole ring (a pole's hundreds of collapsed edges in a mesh of
// a million polygons took a minute). The number of edges removed.
template <class Short> int tsstri_contract(NUX_TSS_MESH *mesh, Short &&short_)
{
    const int walked = 8; // contractions found by walking the ring
    int total = 0;
    for (int n = 0;; ++n) {
        NUX_TSS_EDGE *e = mesh->edge0, *x = nullptr;
        for (int i = 0; i < mesh->num_edge && e && !x; ++i, e = e->next)
            if (e->vert[0] && e->vert[1] && short_(e))
                x = e;
        if (!x)
            return total;
        if (n == walked)
            break;
        total += nux_tss_edge_contract_at(&x, tsstri_kept_end(x), mesh, nullptr);
    }
    using Entry = std::pair<int, NUX_TSS_EDGE *>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> next;
    // each edge's place in the ring, looked up by address
    std::vector<std::pair<const NUX_TSS_EDGE *, int>> order;
    order.reserve(static_cast<size_t>(mesh->num_edge));
    NUX_TSS_EDGE *e = mesh->edge0;
    for (int i = 0; i < mesh->num_edge && e; ++i, e = e->next) {
        order.emplace_back(e, i);
        if (e->vert[0] && e->vert[1] && short_(e))
            next.emplace(i, e);
    }
    std::sort(order.begin(), order.end());
    auto place = [&order](const NUX_TSS_EDGE *y) {
        return std::lower_bound(order.begin(), order.end(), std::make_pair(y, -1))->second;
    };
    NuxTssIncidence inc(mesh);
    std::unordered_set<const NUX_TSS_EDGE *> gone;
    while (!next.empty()) {
        NUX_TSS_EDGE *x = next.top().second;
        next.pop();
        if (gone.count(x) || !x->vert[0] || !x->vert[1] || !short_(x))
            continue;
        const int k = tsstri_kept_end(x);
        const NUX_TSS_VERT *K = x->vert[k];
        inc.removed.clear();
        total += nux_tss_edge_contract_at(&x, k, mesh, &inc);
        gone.insert(inc.removed.begin(), inc.removed.end());
        auto at = inc.at.find(K);
        if (at != inc.at.end())
            for (NUX_TSS_EDGE *y : at->second)
                if (y->vert[0] && y->vert[1] && short_(y))
                    next.emplace(place(y), y);
    }
    return total;
}

} // namespace

extern "C" {

int nux_tss_mesh_diag_swap_tri_edges(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh)
{
    if (!obp || !setup || !mesh)
        return 0;
    const int n = mesh->num_edge;
    NUX_TSS_EDGE *E = mesh->edge0;
    int swaps = 0;
    for (int i = 0; i < n && E; ++i, E = E->next) {
        if (!tsstri_swap_ok(E))
            continue;
        tsstri_flip(E);
        double split;
        if (tsstri_poly_fails(obp, setup, E->owner) || tsstri_poly_fails(obp, setup, E->twin->owner) ||
            nux_tss_edge_check_subd_crit(obp, E, setup, &split) != 0)
            tsstri_flip(E);
        else
            ++swaps;
    }
    return swaps;
}


int nux_tss_mesh_contract_edges(void *obj, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh)
{
    if (!mesh)
        return 0;
    void *face = nullptr, *srfp = nullptr;
    if (obj)
        nux_tss_get_srf_face(obj, &face, &srfp);
    auto *srf = static_cast<NUX_SURFACE *>(srfp);
    const bool poles = srf && (srf->poleu != 0 || srf->polev != 0) && !(setup && setup->keep_pole_sides);
    if (!(setup && setup->use_min_edge_length) && !poles)
        return 0;
    const double lim2 = nux_tss_dist_tol() * nux_tss_dist_tol();
    return tsstri_contract(mesh, [&](const NUX_TSS_EDGE *e) {
        return tsstri_d2(e->vert[0]->xyz, e->vert[1]->xyz, 3) < lim2;
    });
}

int nux_tss_mesh_contract_ulp_edges(void *obj, NUX_TSS_MESH *mesh)
{
    if (!mesh)
        return 0;
    // The surface's points carry the rounding of its own size: a face cut
    // small from a ball 1e4 times larger has its corners that far off.
    void *face = nullptr, *srf = nullptr;
    double size = 0.0;
    if (obj)
        nux_tss_get_srf_face(obj, &face, &srf);
    if (nux_mmbox *b = srf ? nux_box(srf) : nullptr)
        for (int i = 0; i < 3; ++i)
            size = std::fmax(size, std::fmax(std::fabs(b->min[i]), std::fabs(b->max[i])));
    return tsstri_contract(mesh, [size](const NUX_TSS_EDGE *e) {
        const double *p = e->vert[0]->xyz, *q = e->vert[1]->xyz;
        double big = size;
        for (int i = 0; i < 3; ++i)
            big = std::fmax(big, std::fmax(std::fabs(p[i]), std::fabs(q[i])));
        const double lim = 1e-13 * big; // some 500 units in the last place
        return tsstri_d2(p, q, 3) <= lim * lim;
    });
}

int nux_tss_mesh_ref_to_tri(NUX_TSS_OBP *obp, NUX_TSS_SETUP *, NUX_TSS_MESH *mesh)
{
    if (!mesh || !obp)
        return 0;
    const int n = mesh->num_poly;
    NUX_TSS_POLY *p = mesh->poly0;
    int total = 0;
    for (int i = 0; i < n && p; ++i) {
        NUX_TSS_POLY *next = p->next;
        total += tsstri_refine(obp, mesh, p);
        p = next;
    }
    return total;
}

int nux_tss_mesh_split_far_edges(NUX_TSS_OBP *obp, const NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh)
{
    if (!obp || !setup || !mesh || !setup->use_ftol || !(setup->ftol > 0))
        return 0;
    const double ftol = setup->ftol;
    int total = 0;
    // Each pass halves the edges found too far; an edge bent within
    // tolerance needs few halvings, so the passes are bounded.
    for (int pass = 0; pass < 8; ++pass) {
        const int n = mesh->num_edge;
        NUX_TSS_EDGE *E = mesh->edge0;
        int splits = 0;
        for (int i = 0; i < n && E; ++i) {
            NUX_TSS_EDGE *next = E->next;
            double S[3];
            if (tsstri_cuttable(E) && !tsstri_twin_checks(E) &&
                std::sqrt(tsstri_d2(E->vert[0]->xyz, E->vert[1]->xyz, 3)) > 2 * nux_tss_dist_tol() &&
                tsstri_mid_dev(obp, E, ftol, S) > ftol && tsstri_mid_between(obp, E) &&
                (!E->twin || tsstri_mid_between(obp, E->twin))) {
                NUX_TSS_VERT *V = nux_tss_fetch_vert(mesh);
                V->flag = mesh->num_vert;
                nux_tss_mesh_add_vert(mesh, V);
                nux_tss_vert_set_xyz(V, S);
                NUX_TSS_EDGE *T = E->twin;
                NUX_TSS_POLY *pe = E->owner, *pt = T ? T->owner : nullptr;
                NUX_TSS_EDGE *F = tsstri_insert_mid(obp, mesh, E, V);
                if (T) {
                    // The twin's own parameters: across a seam they differ from E's.
                    NUX_TSS_EDGE *G = tsstri_insert_mid(obp, mesh, T, V);
                    nux_tss_edge_set_twin(E, G);
                    nux_tss_edge_set_twin(F, T);
                    tsstri_cut_from(mesh, pt, V);
                }
                tsstri_cut_from(mesh, pe, V);
                ++splits;
            }
            E = next;
        }
        total += splits;
        if (splits == 0)
            break;
    }
    return total;
}

} // extern "C"
