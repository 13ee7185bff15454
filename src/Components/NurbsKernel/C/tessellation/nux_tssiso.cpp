// Isoparameters of the initial tessellation grid: by count, spacing, arc
// length or per knot span, with forced isolines where the surface creases
// or its speed jumps.
#include "NurbsKernel/C/tessellation/nux_tssiso.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"

namespace {

double tssiso_knot(const NUX_SNODE *n, int d) { return d == 0 ? *n->u : *n->v; }

// Last node of each distinct interior knot of direction d, in order.
std::vector<const NUX_SNODE *> tssiso_interior(const NUX_SURFACE *srf, int d)
{
    std::vector<const NUX_SNODE *> out;
    if (!srf || !srf->node0)
        return out;
    for (const NUX_SNODE *n = nux_srf_next_node(srf, srf->node0, d == 0 ? 1 : 0); n;
         n = nux_srf_next_node(srf, n, d == 0 ? 1 : 0))
        out.push_back(n);
    return out;
}

// Distinct knots of direction d, domain ends included.
std::vector<double> tssiso_knots(const NUX_SURFACE *srf, int d)
{
    std::vector<double> k;
    if (!srf || !srf->node0 || !srf->noden)
        return k;
    k.push_back(tssiso_knot(srf->node0, d));
    for (const NUX_SNODE *n : tssiso_interior(srf, d))
        k.push_back(tssiso_knot(n, d));
    k.push_back(tssiso_knot(srf->noden, d));
    return k;
}

// A surface without nodes has an empty knot list and so gives -1 here. With nodes there are at
// least the two domain ends, hence at least one span.
int tssiso_spans(const NUX_SURFACE *srf, int d) { return static_cast<int>(tssiso_knots(srf, d).size()) - 1; }

double tssiso_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// (u, v) of parameter t of direction d at the other direction's value w.
void tssiso_uv(int d, double t, double w, double *u, double *v)
{
    *u = d == 0 ? t : w;
    *v = d == 0 ? w : t;
}

// Matches within the knot tolerance, so a grid value that already sits on a forced isoparameter
// counts as forced too. A null list answers false.
bool tssiso_is_forced(const NUX_TSS_SETUP *s, int d, double x)
{
    const int n = d == 0 ? s->num_forced_u_isos : s->num_forced_v_isos;
    const double *f = d == 0 ? s->u_isos : s->v_isos;
    for (int i = 0; i < n && f; ++i)
        if (std::fabs(f[i] - x) <= NUX_tol_knot)
            return true;
    return false;
}

// This changes the caller's setup. Code that needs the forced list or its count must read them
// after the last call here.
void tssiso_force(NUX_TSS_SETUP *s, int d, double x)
{
    if (d == 0)
        nux_tss_setup_forced_u_isos(s, 1, &x);
    else
        nux_tss_setup_forced_v_isos(s, 1, &x);
}

} // namespace

extern "C" {

// Counts the knot's multiplicity first and evaluates only at full multiplicity, where it compares
// the surface normals from the two sides of the knot line. The count runs backwards through the
// prev links, so the node must be the last one of its knot, as the nodes of tssiso_interior are.
int nux_tss_q_knot_smooth(const NUX_SNODE *node, int d, NUX_SURFACE *srf)
{
    if (!node || !srf)
        return 1;
    const double k = tssiso_knot(node, d);
    int mult = 1;
    for (const NUX_SNODE *p = d == 0 ? node->uprev : node->vprev; p && tssiso_knot(p, d) == k;
         p = d == 0 ? p->uprev : p->vprev)
        ++mult;
    // A knot repeated fewer than mu (or mv) times is taken as smooth without looking at the
    // geometry.
    if (mult < (d == 0 ? srf->mu : srf->mv))
        return 1;
    // The other direction's span that starts at the node.
    const NUX_SNODE *o = node;
    // The normals are compared halfway along that span, away from its corners. If no later node
    // has a different knot, w1 stays equal to w0 and the test is made at the node itself.
    const double w0 = tssiso_knot(node, 1 - d);
    double w1 = w0;
    while ((o = d == 0 ? o->vnext : o->unext) != nullptr) {
        w1 = tssiso_knot(o, 1 - d);
        if (w1 != w0)
            break;
    }
    const double mid = 0.5 * (w0 + w1);
    double u, v, N0[3], N1[3];
    tssiso_uv(d, k, mid, &u, &v);
    // The two evaluations share one (u, v) and differ only in the side argument, 1 against 2
    // across u or 4 across v. A failed normal counts as a crease, so the isoline is kept.
    const int q0 = d == 0 ? 2 : 4;
    if (nux_eval2_normal(u, v, srf, q0, N0) < 0 || nux_eval2_normal(u, v, srf, 1, N1) < 0)
        return 0;
    return N0[0] * N1[0] + N0[1] * N1[1] + N0[2] * N1[2] < NUX_tol_parall ? 0 : 1;
}

int nux_tss_q_iso_movable(int d, NUX_SURFACE *srf, double x)
{
    if (!srf || !srf->node0 || !srf->noden)
        return 1;
    const double a = tssiso_knot(srf->node0, d), b = tssiso_knot(srf->noden, d);
    if (x <= a + NUX_tol_knot || x >= b - NUX_tol_knot)
        return 1;
    // The search leaves its result in srf->node, so the surface's current node changes although
    // the call only asks a question.
    const double other = tssiso_knot(srf->node0, 1 - d);
    if (d == 0)
        nux_find_snode(x, other, srf);
    else
        nux_find_snode(other, x, srf);
    const NUX_SNODE *node = srf->node;
    if (!node)
        return 1;
    // An x slightly below a knot is found in the span before it, so the next distinct knot is
    // tried as well. If neither lies within the tolerance, x is inside a span and free to move.
    if (std::fabs(x - tssiso_knot(node, d)) > NUX_tol_knot) {
        node = nux_srf_next_node(srf, node, d == 0 ? 1 : 0);
        if (!node || std::fabs(x - tssiso_knot(node, d)) > NUX_tol_knot)
            return 1;
    }
    return nux_tss_q_knot_smooth(node, d, srf);
}

// Adds up chords between evaluated points, so the result approaches the true length from below.
// One failed evaluation discards the whole sum.
double nux_tss_iso_mean_length(NUX_TSS_OBP *obp, int d)
{
    auto *srf = static_cast<NUX_SURFACE *>(obp->srf);
    double dom[4];
    if (!srf || nux_domain(srf, dom) != 0)
        return -1.0;
    const double a = dom[d], b = dom[d + 2], oa = dom[1 - d], ob = dom[3 - d];
    const int segs = 4 * tssiso_spans(srf, 1 - d) - 2;
    if (segs < 1)
        return -1.0;
    // The middles of three equal strips of the other direction, which keeps the isocurves off the
    // domain's edges, where a side may shrink to a point.
    const double at[3] = {1.0 / 6, 0.5, 5.0 / 6};
    double total = 0;
    for (double f : at) {
        const double w = oa + f * (ob - oa);
        double prev[3], cur[3], u, v;
        for (int i = 0; i <= segs; ++i) {
            // The last sample takes b itself, so rounding cannot carry it past the domain.
            const double t = i == segs ? b : a + (b - a) * i / segs;
            tssiso_uv(d, t, w, &u, &v);
            if (nux_tss_eval2_0(u, v, obp, cur) < 0)
                return -1.0;
            if (i > 0)
                total += tssiso_dist(prev, cur);
            std::memcpy(prev, cur, sizeof cur);
        }
    }
    return total / 3.0;
}

// Each sample isocurve is measured as a polyline and cut into n - 1 pieces of equal length; the
// cut parameters are then averaged over the curves. The ends are fixed at the domain ends. On a
// return of 0 the values may be partly summed and must not be used.
int nux_tss_iso_arclen(NUX_TSS_OBP *obp, int d, int n, double *values)
{
    auto *srf = static_cast<NUX_SURFACE *>(obp->srf);
    double dom[4];
    if (!srf || n < 2 || nux_domain(srf, dom) != 0)
        return 0;
    const double a = dom[d], b = dom[d + 2], oa = dom[1 - d], ob = dom[3 - d];
    // Half the other direction's spans, held between 3 and 20: 4 spans give 3 curves, 16 give 8,
    // 100 give 20.
    int ns = tssiso_spans(srf, 1 - d) / 2;
    ns = ns < 3 ? 3 : (ns > 20 ? 20 : ns);
    const double G = (ob - oa) / ns;
    // Sampling grows with the order and the number of pieces: mu 4 and n 5 give 16 steps.
    const int q = (d == 0 ? srf->mu : srf->mv) * (n - 1);
    if (q < 1)
        return 0;
    std::vector<double> t(static_cast<size_t>(q) + 1), L(static_cast<size_t>(q) + 1);
    for (int i = 0; i <= q; ++i)
        t[static_cast<size_t>(i)] = i == q ? b : a + (b - a) * i / q;
    values[0] = a;
    values[n - 1] = b;
    for (int j = 1; j < n - 1; ++j)
        values[j] = 0.0;
    for (int k = 0; k < ns; ++k) {
        const double w = oa + G / 2 + k * G;
        double prev[3], cur[3], u, v;
        for (int i = 0; i <= q; ++i) {
            tssiso_uv(d, t[static_cast<size_t>(i)], w, &u, &v);
            if (nux_tss_eval2_0(u, v, obp, cur) < 0)
                return 0;
            L[static_cast<size_t>(i)] = i == 0 ? 0.0 : L[static_cast<size_t>(i) - 1] + tssiso_dist(prev, cur);
            std::memcpy(prev, cur, sizeof cur);
        }
        // Looks up the target length M in the running lengths L and interpolates within that step.
        // With n 3 and a total of 10, M is 5; if L runs from 4 to 6 while t runs from 0.2 to 0.3,
        // x is 0.25.
        for (int j = 1; j < n - 1; ++j) {
            const double M = j * L[static_cast<size_t>(q)] / (n - 1);
            int i = 0;
            while (i < q && !(L[static_cast<size_t>(i)] <= M && M <= L[static_cast<size_t>(i) + 1]))
                ++i;
            // No step brackets M, which happens when the lengths are not numbers.
            if (i == q)
                return 0;
            const double Li = L[static_cast<size_t>(i)], Lj = L[static_cast<size_t>(i) + 1];
            const double ti = t[static_cast<size_t>(i)], tj = t[static_cast<size_t>(i) + 1];
            // A step with almost no length would divide by nearly zero, so its start parameter is
            // used.
            const double x = Lj - Li < NUX_tol_mach10 ? ti : ti + (tj - ti) * (M - Li) / (Lj - Li);
            values[j] += x / ns;
        }
    }
    return n;
}

// A forced value on or outside the domain ends is dropped. The values must be sorted on entry,
// since the gaps are taken from neighbours, and they are sorted again after an insertion.
void nux_tss_iso_insert_forced(const NUX_TSS_SETUP *setup, NUX_SURFACE *srf, double *values, int d, int j,
                               int *count)
{
    const double *forced = d == 0 ? setup->u_isos : setup->v_isos;
    const int nf = d == 0 ? setup->num_forced_u_isos : setup->num_forced_v_isos;
    if (!forced || j < 0 || j >= nf || !srf || !srf->node0 || !srf->noden)
        return;
    const double f = forced[j];
    const double a = tssiso_knot(srf->node0, d), b = tssiso_knot(srf->noden, d);
    if (!(f > a + NUX_tol_knot && f < b - NUX_tol_knot))
        return;
    const int c = *count;
    for (int i = 0; i < c && c >= 2; ++i) {
        double gap;
        if (i == 0)
            gap = values[1] - values[0];
        else if (i == c - 1)
            gap = values[c - 1] - values[c - 2];
        else
            gap = std::fmin(values[i] - values[i - 1], values[i + 1] - values[i]);
        // Only a value that is itself forced is replaced, which also stops a duplicate when f is
        // already present. In 0, 0.5, 1 a forced 0.52 is within 0.05 of 0.5: it replaces 0.5 if
        // that is forced too, otherwise it is added beside it. The shift is under a tenth of the
        // gap, so the order holds.
        if (std::fabs(f - values[i]) < 0.1 * gap && tssiso_is_forced(setup, d, values[i])) {
            values[i] = f;
            return;
        }
    }
    values[c] = f;
    nux_heap_sort_d(values, c + 1);
    *count = c + 1;
}

// Forced isolines are collected first, then the regular ones are counted, allocated and filled,
// and the forced ones merged last. A return of 0 does not promise isolines; the count tells.
int nux_tss_iso_params(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, int d, double **values, int *count, int *capacity)
{
    *values = nullptr;
    *count = 0;
    *capacity = 0;
    auto *srf = static_cast<NUX_SURFACE *>(obp->srf);
    if (!srf || !srf->node0 || !srf->noden)
        return 0;
    const int type = d == 0 ? setup->utype : setup->vtype;
    const int num = d == 0 ? setup->unum : setup->vnum;
    const double spacing = d == 0 ? setup->udist : setup->vdist;
    // Type 3 puts an isoline on each distinct knot anyway, so creases need no forcing there.
    if (type != 3)
        for (const NUX_SNODE *n : tssiso_interior(srf, d))
            if (nux_tss_q_knot_smooth(n, d, srf) == 0)
                tssiso_force(setup, d, tssiso_knot(n, d));
    const std::vector<double> knots = tssiso_knots(srf, d);
    const int spans = static_cast<int>(knots.size()) - 1;
    // Compares the mean speed of neighbouring spans along the middle isocurve, chord length over
    // knot length. A chord of 5 over 0.01 is 500, a chord of 1 over 0.5 is 2; the ratio passes
    // 100, so the knot between them is forced. A single span has no neighbour to compare.
    if ((setup->use_ftol || setup->use_chord_height_ratio || setup->use_trim_edge_smooth ||
         setup->use_nurbs_edge_smooth) &&
        spans > 1 && type != 3) {
        double dom[4];
        if (nux_domain(srf, dom) == 0) {
            const double mid = 0.5 * (dom[1 - d] + dom[3 - d]);
            std::vector<double> speed;
            double prev[3] = {0, 0, 0};
            for (size_t i = 0; i < knots.size(); ++i) {
                double P[3], u, v;
                tssiso_uv(d, knots[i], mid, &u, &v);
                // A failed evaluation reuses the previous point, which gives that span speed 0.
                if (nux_eval2_0(u, v, srf, P) < 0)
                    std::memcpy(P, prev, sizeof P);
                if (i > 0) {
                    const double len = knots[i] - knots[i - 1];
                    if (!(len > 0))
                        return 7;
                    speed.push_back(tssiso_dist(prev, P) / len);
                }
                std::memcpy(prev, P, sizeof P);
            }
            for (size_t i = 1; i < speed.size(); ++i)
                if (speed[i - 1] > 100.0 * speed[i] || speed[i] > 100.0 * speed[i - 1])
                    tssiso_force(setup, d, knots[i]);
        }
    }
    int n = 0;
    const double start = knots.front(), end = knots.back();
    bool arclen = false;
    switch (type) {
    case 0: {
        // A failed mean length of -1 makes the quotient negative, and the minimum of three then
        // applies.
        const double L = nux_tss_iso_mean_length(obp, d);
        // The array's bytes must fit the allocation hook's int.
        n = spacing > nux_tss_dist_tol() ? static_cast<int>(std::fmin(L / spacing, 1 << 27)) : 3;
        n = n < 3 ? 3 : n;
        arclen = true;
        break;
    }
    case 1:
        n = num < 2 ? 2 : num;
        arclen = true;
        break;
    case 2:
        n = num < 2 ? 2 : num;
        // Two isolines would be only the domain ends; the third falls in the middle of the domain.
        if (n == 2 && (d == 0 ? srf->poleu : srf->polev) == 3)
            n = 3;
        break;
    case 3:
        n = spans * (num < 1 ? 1 : num) + 1;
        break;
    default:
        return 0;
    }
    // Read only now, because the crease and speed tests above may have added to the list. Each
    // forced value adds at most one entry, so n + nf doubles are enough.
    const int nf = d == 0 ? setup->num_forced_u_isos : setup->num_forced_v_isos;
    *capacity = n + (nf > 0 ? nf : 0);
    *values = nux_al_dbl(*capacity);
    double *x = *values;
    if (arclen) {
        // The array is released and the outputs return to empty, so the caller sees no isolines
        // rather than an error code.
        if (nux_tss_iso_arclen(obp, d, n, x) != n) {
            nux_dal_dbl(values, *capacity);
            *values = nullptr;
            *capacity = 0;
            return 0;
        }
    } else if (type == 2) {
        for (int i = 0; i < n; ++i)
            x[i] = (start * (n - 1 - i) + end * i) / (n - 1);
    } else {
        // Each span is divided into m equal parts, leaving its end to the next span. Knots 0, 1, 3
        // with m 2 give 0, 0.5, 1, 2, and the line after the loops adds 3.
        const int m = num < 1 ? 1 : num;
        int k = 0;
        for (int s = 0; s < spans; ++s)
            for (int i = 0; i < m; ++i)
                x[k++] = (knots[static_cast<size_t>(s)] * (m - i) + knots[static_cast<size_t>(s) + 1] * i) / m;
        x[k] = end;
    }
    *count = n;
    for (int j = 0; j < nf; ++j)
        nux_tss_iso_insert_forced(setup, srf, x, d, j, count);
    return 0;
}

} // extern "C"
