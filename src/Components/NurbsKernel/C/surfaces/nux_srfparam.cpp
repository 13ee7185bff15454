// Whole-surface operations that keep the point set: record exchange,
// degree raising, reversal, transposition and linear reparametrisation.
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Direction accessors: dir true walks u (along a row), false walks v.
NUX_SNODE *fwd(const NUX_SNODE *n, bool u) { return u ? n->unext : n->vnext; }
NUX_SNODE *back(const NUX_SNODE *n, bool u) { return u ? n->uprev : n->vprev; }
// Returns a reference to the node's knot pointer, so a caller can change the knot's value or, as
// rev_dir does, make the node point at another double.
double *&knot(NUX_SNODE *n, bool u) { return u ? n->u : n->v; }

NUX_SNODE *first_of(NUX_SNODE *n, bool u)
{
    while (n && back(n, u))
        n = back(n, u);
    return n;
}

// Nodes of the line through n in direction u, from its first node on.
std::vector<NUX_SNODE *> line(NUX_SNODE *n, bool u)
{
    // The line includes the nodes before node0, which carry knots outside the domain. Code that
    // rewrites knots has to cover those too.
    std::vector<NUX_SNODE *> out;
    for (NUX_SNODE *x = first_of(n, u); x; x = fwd(x, u))
        out.push_back(x);
    return out;
}

// A nonzero rational flag in either direction adds one double for the weight: dimension 3 gives 4
// doubles.
int point_doubles(const NUX_SURFACE *s) { return s->dim + ((s->ratu || s->ratv) ? 1 : 0); }

// Every distinct knot double along the line, each once, in line order.
std::vector<double *> distinct_knots(const std::vector<NUX_SNODE *> &nodes, bool u)
{
    // Identity is the address. Nodes of a multiple knot share one double, and a caller that
    // rewrote it once per node would apply its map several times.
    std::vector<double *> out;
    for (NUX_SNODE *n : nodes) {
        double *k = knot(n, u);
        if (k && std::find(out.begin(), out.end(), k) == out.end())
            out.push_back(k);
    }
    return out;
}

int chv_ln(NUX_SURFACE *s, bool u, double a, double b)
{
    if (!s || !s->node0 || !s->noden || !knot(s->node0, u) || !knot(s->noden, u))
        return 0;
    // The ends are copied by value, because the loop below overwrites the doubles they are read
    // from.
    const double d = *knot(s->node0, u), e = *knot(s->noden, u);
    // A zero-length domain has no linear map onto [a, b].
    if (!(e > d) || !std::isfinite(e - d) || !(b > a))
        return 0;
    nux_sub_str_clr(&s->sub_str);
    double *lo = knot(s->node0, u), *hi = knot(s->noden, u);
    // One row is enough: the nodes of a column share their u knot double, so a change made here
    // shows in the other rows. Knots outside the domain follow the same map. From [0, 2] to [10,
    // 20], knot 0.5 has f = 0.25 and becomes 12.5, and knot -1 becomes 5. The two ends are then
    // stored directly, so rounding cannot shift them off a and b.
    for (double *k : distinct_knots(line(s->node0, u), u)) {
        const double f = (*k - d) / (e - d);
        *k = a * (1.0 - f) + b * f;
    }
    *lo = a;
    *hi = b;
    return 1;
}

int rev_dir(NUX_SURFACE *s, bool u)
{
    if (!s || !s->node0)
        return 0;
    nux_sub_str_clr(&s->sub_str);
    // The old pointers are saved first, since the columns are repointed one after another and
    // later ones still need the original order. Knots 0, 0, 1, 3, 3 are negated to 0, 0, -1, -3,
    // -3 and then read backwards as -3, -3, -1, 0, 0, ascending again and with the same sharing.
    std::vector<NUX_SNODE *> row = line(s->node0, u);
    const int N = static_cast<int>(row.size());
    std::vector<double *> ptrs(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k)
        ptrs[static_cast<size_t>(k)] = knot(row[static_cast<size_t>(k)], u);
    for (double *k : distinct_knots(row, u))
        *k = -*k;
    // Column k takes the knot of column N - 1 - k, on every node of it.
    for (int k = 0; k < N; ++k) {
        double *p = ptrs[static_cast<size_t>(N - 1 - k)];
        for (NUX_SNODE *x = first_of(row[static_cast<size_t>(k)], !u); x; x = fwd(x, !u))
            knot(x, u) = p;
    }
    const int n = u ? s->nu : s->nv, m = u ? s->mu : s->mv;
    // node0 and noden stay where they are, because the row is symmetric about them: with degree 3
    // and 2 spans it has 7 nodes, node0 is number 2, noden number 4, and 6 - 2 = 4.
    const int lines = u ? s->nv + s->mv : s->nu + s->mu;
    NUX_SNODE *start = s->node0;
    for (int j = 0; j < lines && start; ++j, start = fwd(start, !u)) {
        std::vector<NUX_SNODE *> pts;
        NUX_SNODE *x = start;
        for (int i = 0; i < n + m && x; ++i, x = fwd(x, u))
            pts.push_back(x);
        const size_t c = pts.size();
        // Only the n + m nodes from node0 on carry control points, so the points are mirrored
        // within that range and not over the whole knot row. The point pointers are exchanged, no
        // coordinates are copied.
        for (size_t i = 0; i < c / 2; ++i)
            std::swap(pts[i]->Pw, pts[c - 1 - i]->Pw);
    }
    int &pole = u ? s->poleu : s->polev;
    // 3 - pole turns 1 into 2 and 2 into 1. The values 0 (no pole) and 3 (both ends) are symmetric
    // and stay.
    if (pole == 1 || pole == 2)
        pole = 3 - pole;
    return 1;
}

// Row j of the surface as a polynomial spline of k doubles per point
// (rational points premultiplied), sharing knot doubles as the row does.
NUX_SPLINE *row_spline(NUX_SURFACE *s, NUX_SNODE *row0, NUX_SNODE *rowj, int k, bool hom)
{
    NUX_SPLINE *bs = nux_bld_bs(k, nullptr, nullptr, 0, s->mu, s->nu, 0, 0);
    if (!bs)
        return nullptr;
    NUX_CNODE *c = bs->node0;
    while (c->prev)
        c = c->prev;
    NUX_CNODE *prev = nullptr;
    const double *prevk = nullptr;
    for (NUX_SNODE *x = first_of(row0, true); x && c; x = x->unext, c = c->next) {
        // Nodes sharing a knot double on the surface share one here as well, which keeps the knot
        // multiplicities visible to the degree raising.
        if (prev && x->u == prevk)
            nux_cnode_merge_t(c, prev);
        else
            nux_cnode_bld_t(c, x->u ? *x->u : 0.0);
        prev = c;
        prevk = x->u;
    }
    NUX_SNODE *x = rowj;
    c = bs->node0;
    const int d = s->dim;
    for (int i = 0; i < s->nu + s->mu && x && c; ++i, x = x->unext, c = c->next) {
        if (!x->Pw)
            continue;
        // The weight travels as an ordinary last coordinate. With hom set, the point (2, 4, 6) of
        // weight 0.5 is stored as (1, 2, 3, 0.5), so a polynomial operation on the row is exact
        // for the rational surface.
        std::memcpy(c->Pw, x->Pw, sizeof(double) * static_cast<size_t>(k));
        if (hom)
            for (int q = 0; q < d; ++q)
                c->Pw[q] *= x->Pw[d];
    }
    return bs;
}

} // namespace

extern "C" {

void nux_srf_transfer(NUX_SURFACE *a, NUX_SURFACE *b)
{
    if (!a || !b || a == b)
        return;
    // Both boxes are brought up to date before the exchange, since they move along with the
    // contents. The records are swapped field by field without copying the grids, and the ids are
    // then put back.
    nux_box(a);
    nux_box(b);
    NUX_SURFACE t = *a;
    const int ida = a->id, idb = b->id;
    *a = *b;
    *b = t;
    a->id = ida;
    b->id = idb;
}

void nux_dom_def_srf(const NUX_SURFACE *srf, double *u, double *v)
{
    // If an end node or one of its knots is missing, neither array is written, so the caller must
    // not rely on u and v being set. Either pointer may be null when that direction is not wanted.
    if (!srf || !srf->node0 || !srf->noden || !srf->node0->u || !srf->noden->u ||
        !srf->node0->v || !srf->noden->v)
        return;
    if (u) {
        u[0] = *srf->node0->u;
        u[1] = *srf->noden->u;
    }
    if (v) {
        v[0] = *srf->node0->v;
        v[1] = *srf->noden->v;
    }
}

NUX_SURFACE *nux_srf_deg_up_u(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || srf->mu >= NUX_MAX_RAISED_DEGREE || srf->mu < 1)
        return nullptr;
    // Points are raised in at most four doubles, homogeneous when rational.
    const int k = point_doubles(srf);
    if (k > 4 || k < 1)
        return nullptr;
    // Flag 1 means the points hold real coordinates beside the weight and must be multiplied
    // first. Flag -1 means they are already homogeneous and are copied as they are.
    const bool hom = srf->ratu == 1 || srf->ratv == 1;
    const int rows = srf->nv + srf->mv;
    // Each row of control points is raised as a curve of its own. All rows are built on the same u
    // knots, so the results agree in degree and knots.
    std::vector<NUX_SPLINE *> raised(static_cast<size_t>(rows), nullptr);
    bool ok = true;
    NUX_SNODE *rj = srf->node0;
    for (int j = 0; j < rows && rj; ++j, rj = rj->vnext) {
        NUX_SPLINE *bs = row_spline(srf, srf->node0, rj, k, hom);
        NUX_SPLINE *up = bs ? nux_bs_deg_up(bs) : nullptr;
        nux_db_bs(&bs);
        if (!up) {
            ok = false;
            break;
        }
        raised[static_cast<size_t>(j)] = up;
    }
    NUX_SURFACE *out = nullptr;
    // Row 0 stands for all rows: it supplies the new degree, the span count and the u knots, while
    // the v knots come unchanged from srf.
    NUX_SPLINE *r0 = raised[0];
    if (ok && r0) {
        out = nux_bld_srf(srf->dim, 0, r0->m, srf->mv, r0->n, srf->nv, srf->ratu, srf->ratv,
                          srf->formu, srf->formv);
        if (out) {
            nux_set_srf_bs_knu(r0, out);
            nux_set_srf_dup_knv(srf, out);
            out->poleu = srf->poleu;
            out->polev = srf->polev;
            NUX_SNODE *oj = out->node0;
            const int d = srf->dim;
            for (int j = 0; j < rows && oj; ++j, oj = oj->vnext) {
                NUX_CNODE *c = raised[static_cast<size_t>(j)]->node0;
                NUX_SNODE *x = oj;
                for (int i = 0; i < out->nu + out->mu && x && c; ++i, x = x->unext, c = c->next) {
                    std::memcpy(x->Pw, c->Pw, sizeof(double) * static_cast<size_t>(k));
                    // Undoes the premultiplication of row_spline: (1, 2, 3, 0.5) becomes (2, 4, 6)
                    // with weight 0.5 again. A point of weight zero cannot be divided and keeps
                    // its homogeneous coordinates.
                    if (hom && x->Pw[d] != 0.0)
                        for (int q = 0; q < d; ++q)
                            x->Pw[q] /= x->Pw[d];
                }
            }
            out->node = out->node0;
        }
    }
    // The row splines are only intermediate and are released whether or not a surface was built.
    for (NUX_SPLINE *&bs : raised)
        nux_db_bs(&bs);
    srf->node = srf->node0;
    return out;
}

NUX_SURFACE *nux_srf_deg_up_v(NUX_SURFACE *srf)
{
    if (!srf)
        return nullptr;
    // Raising in v is raising in u of the transposed surface. srf itself is turned for the
    // duration of the call and must be turned back even when the raise fails, so the second
    // transposition comes before the result is tested.
    nux_srf_trns(srf);
    NUX_SURFACE *up = nux_srf_deg_up_u(srf);
    nux_srf_trns(srf);
    if (up)
        nux_srf_trns(up);
    return up;
}

NUX_SURFACE *nux_srf_deg_up_uv(NUX_SURFACE *srf)
{
    NUX_SURFACE *a = nux_srf_deg_up_u(srf);
    if (!a)
        return nullptr;
    // The v step works on the intermediate surface, which is released afterwards even if that step
    // returns null. Degrees 2 and 3 come out as 3 and 4.
    NUX_SURFACE *b = nux_srf_deg_up_v(a);
    nux_db_srf(&a);
    return b;
}

int nux_srf_deg_up(NUX_SURFACE *srf, int dir)
{
    if (!srf)
        return 0;
    // dir counts from 0 here, unlike the 1 and 2 of nux_srf_div.
    NUX_SURFACE *up = dir == 0 ? nux_srf_deg_up_u(srf) : nux_srf_deg_up_v(srf);
    if (!up)
        return 0;
    // A homogeneous surface comes out with real coordinates.
    if (up->ratu == -1 || up->ratv == -1)
        nux_srf_to_real(up);
    // The raised grid moves into the caller's record; the old grid leaves
    // with up. The box still bounds the same shape and stays.
    std::swap(srf->mu, up->mu);
    std::swap(srf->mv, up->mv);
    std::swap(srf->nu, up->nu);
    std::swap(srf->nv, up->nv);
    std::swap(srf->ratu, up->ratu);
    std::swap(srf->ratv, up->ratv);
    std::swap(srf->node0, up->node0);
    std::swap(srf->noden, up->noden);
    std::swap(srf->node, up->node);
    srf->node = srf->node0;
    nux_sub_str_clr(&srf->sub_str);
    nux_db_srf(&up);
    return 1;
}

int nux_srf_rev_dir_u(NUX_SURFACE *srf) { return rev_dir(srf, true); }

int nux_srf_rev_dir_v(NUX_SURFACE *srf) { return rev_dir(srf, false); }

int nux_srf_trns(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0)
        return 0;
    // The nodes are collected before one is changed, because swapping links during the walk would
    // send it off in the other direction. Points stay on their nodes and node0 and noden keep
    // their corners, so a second call restores the grid.
    std::vector<NUX_SNODE *> all;
    for (NUX_SNODE *r = first_of(first_of(srf->node0, true), false); r; r = r->vnext)
        for (NUX_SNODE *x = r; x; x = x->unext)
            all.push_back(x);
    for (NUX_SNODE *x : all) {
        std::swap(x->unext, x->vnext);
        std::swap(x->uprev, x->vprev);
        std::swap(x->u, x->v);
    }
    std::swap(srf->mu, srf->mv);
    std::swap(srf->nu, srf->nv);
    std::swap(srf->ratu, srf->ratv);
    std::swap(srf->formu, srf->formv);
    std::swap(srf->poleu, srf->polev);
    nux_sub_str_clr(&srf->sub_str);
    return 1;
}

int nux_srf_chv_lnu(NUX_SURFACE *srf, double a, double b) { return chv_ln(srf, true, a, b); }

int nux_srf_chv_lnv(NUX_SURFACE *srf, double a, double b) { return chv_ln(srf, false, a, b); }

void nux_srf_re_par_u(double x, NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden || !srf->node0->u || !srf->noden->u)
        return;
    // The length is taken from the present domain: [2, 5] moved to x = 0 becomes [0, 3]. A domain
    // that chv_ln refuses stays where it is.
    nux_srf_chv_lnu(srf, x, x + (*srf->noden->u - *srf->node0->u));
}

void nux_srf_re_par_v(double x, NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden || !srf->node0->v || !srf->noden->v)
        return;
    nux_srf_chv_lnv(srf, x, x + (*srf->noden->v - *srf->node0->v));
}

int nux_srf_prm_ab(NUX_SURFACE *srf, int dir, double a, double b)
{
    return dir == 0 ? nux_srf_chv_lnu(srf, a, b) : nux_srf_chv_lnv(srf, a, b);
}

} // extern "C"
