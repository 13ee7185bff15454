// Cell subdivision of the tessellator: polygons cut along isolines by
// bisection of the grid's index ranges, cells cut until the criteria hold,
// and where a cell's polygon is cut.
#include "NurbsKernel/C/tessellation/nux_tsscell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tsslocal.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/topology/nux_bndray.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

bool tsscell_meet(const double *p, const double *q)
{
    return std::fabs(p[0] - q[0]) <= NUX_tol_knot && std::fabs(p[1] - q[1]) <= NUX_tol_knot;
}

// The turns of the face being cut (nux_tss_turns_begin).
struct TssTurns {
    const double *at[2];
    int n[2];
};
thread_local const TssTurns *tsscell_turns = nullptr;

// Whether the line of direction d at x may cut the polygon over [a, b].
bool tsscell_value_ok(const NUX_TSS_POLY *poly, int d, double x, double a, double b)
{
    // A line through a turn of a trimming curve between its vertices
    // touches the boundary there: the cut finds no crossing or two where
    // there is one place, and the polygon's ring does not close.
    for (int i = 0; tsscell_turns && i < tsscell_turns->n[d]; ++i)
        if (std::fabs(x - tsscell_turns->at[d][i]) < 1e-6 * (b - a))
            return false;
    const NUX_TSS_EDGE *e = poly ? poly->edge0 : nullptr;
    for (int i = 0; poly && i < poly->num_edge && e; ++i, e = e->pnext) {
        const double delta = std::fabs(x - e->end[1].uv[d]);
        // a vertex just beside the line (in a cell of a few 1e-5, a
        // millionth of its side lies under the tolerance the cut's ends
        // meet at: a vertex 1.25e-10 off counted as beside nothing)
        if (delta > NUX_tol_knot && delta < std::fmax(1e-6 * (b - a), 8 * NUX_tol_knot))
            return false;
        if (delta >= NUX_tol_knot)
            continue;
        const NUX_TSS_EDGE *f = e->pnext;
        for (int k = 0; k < poly->num_edge && !tsscell_meet(f->end[0].uv, e->end[1].uv); ++k)
            f = f->pnext;
        if (!tsscell_meet(f->end[0].uv, e->end[1].uv))
            continue;
        // The boundary touches the line here without crossing it.
        if ((e->end[0].uv[d] - x) * (f->end[1].uv[d] - x) > 0)
            return false;
    }
    return true;
}

double tsscell_value(const NUX_TSS_POLY *poly, int d, double a, double b)
{
    const double tries[] = {0.5, 0.45, 0.55, 0.475, 0.525};
    for (double f : tries) {
        const double x = a * (1.0 - f) + b * f;
        if (tsscell_value_ok(poly, d, x, a, b))
            return x;
    }
    return 0.5 * (a + b);
}

// The 3D parameter of a trimming-edge point: s (negated for a reversed
// edge), or the projection of its surface point onto the edge.
double tsscell_edge_t(NUX_TSS_OBP *obp, NUX_TEDGE *te, const double *uv, double s)
{
    double t = te->revedge == 1 ? -s : s;
    double P[3], tp;
    if (nux_tss_eval2_0(uv[0], uv[1], obp, P) >= 0 && rma_tedge_t_at_P3D(te, P, &tp, nullptr, nullptr) == 0)
        t = tp;
    return t;
}

// A span's Bezier form in homogeneous coordinates (the weight last when
// rational), and pieces of it.
struct TssBez {
    int m = 0, pd = 0, w = -1; // w: the weight's index, -1 when polynomial
    double B[16 * 4];
};

bool tsscell_span_bez(NUX_SPLINE *bs, NUX_CNODE *span, TssBez *z)
{
    z->m = bs->m;
    z->pd = bs->dim + (bs->rat ? 1 : 0);
    z->w = bs->rat ? bs->dim : -1;
    if (z->m < 1 || z->m > 15 || z->pd > 4)
        return false;
    NUX_CNODE *keep = bs->node;
    bs->node = span;
    const bool ok = nux_bs_sp_to_Bez_ary(bs, z->B, 0) == 0;
    bs->node = keep;
    if (ok && bs->rat == 1)
        for (int j = 0; j <= z->m; ++j)
            for (int c = 0; c < bs->dim; ++c)
                z->B[j * z->pd + c] *= z->B[j * z->pd + z->w];
    return ok;
}

// The piece over [u, 1] of the unit parameter (de Casteljau).
void tsscell_bez_from(TssBez *z, double u)
{
    for (int i = 0; i < z->m && u > 0.0; ++i)
        for (int j = 0; j < z->m - i; ++j)
            for (int c = 0; c < z->pd; ++c)
                z->B[j * z->pd + c] = u * z->B[(j + 1) * z->pd + c] + (1.0 - u) * z->B[j * z->pd + c];
}

// The piece over [0, u].
void tsscell_bez_upto(TssBez *z, double u)
{
    for (int i = 0; i < z->m && u < 1.0; ++i)
        for (int j = z->m; j > i; --j)
            for (int c = 0; c < z->pd; ++c)
                z->B[j * z->pd + c] = u * z->B[j * z->pd + c] + (1.0 - u) * z->B[(j - 1) * z->pd + c];
}

// Both halves at once from one de Casteljau triangle: each entry is
// worked out as the two one-sided cuts above work it out, so the halves
// are the same to the bit.
void tsscell_bez_halves(const TssBez &z, TssBez *l, TssBez *r)
{
    const int m = z.m, pd = z.pd;
    l->m = r->m = m;
    l->pd = r->pd = pd;
    l->w = r->w = z.w;
    double W[16 * 4];
    std::memcpy(W, z.B, sizeof(double) * static_cast<size_t>((m + 1) * pd));
    const double u = 0.5;
    for (int c = 0; c < pd; ++c) {
        l->B[c] = W[c];
        r->B[m * pd + c] = W[m * pd + c];
    }
    for (int i = 1; i <= m; ++i) {
        for (int j = 0; j <= m - i; ++j)
            for (int c = 0; c < pd; ++c)
                W[j * pd + c] = u * W[(j + 1) * pd + c] + (1.0 - u) * W[j * pd + c];
        for (int c = 0; c < pd; ++c) {
            l->B[i * pd + c] = W[c];
            r->B[(m - i) * pd + c] = W[(m - i) * pd + c];
        }
    }
}

// 1 or -1 when coordinate d of every control point lies beyond x by more
// than clear, else 0: with positive weights the piece lies in their hull.
// The margin keeps an evaluation's rounding from changing what a sample
// there gives.
int tsscell_bez_side(const TssBez &z, int d, double x, double clear)
{
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int j = 0; j <= z.m; ++j) {
        const double w = z.w >= 0 ? z.B[j * z.pd + z.w] : 1.0;
        if (!(w > 0.0))
            return 0;
        const double c = z.B[j * z.pd + d] / w;
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
    }
    const double gap = clear + 1e-12 * (1.0 + std::fabs(x) + nux_tss_fmax(std::fabs(lo), std::fabs(hi)));
    return lo > x + gap ? 1 : hi < x - gap ? -1 : 0;
}

// 1 or -1 when coordinate d of the control points of the span at p all
// lie beyond x by more than the knot tolerance, else 0.
int tsscell_span_side(const NUX_SPLINE *bs, const NUX_CNODE *p, int d, double x)
{
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    const NUX_CNODE *q = p;
    for (int j = 0; j <= bs->m; ++j, q = q->next) {
        double P[3], w = 0.0;
        if (q && q->Pw)
            nux_cnode_real(bs, q, P, &w);
        if (!(w > 0.0))
            return 0;
        lo = nux_tss_fmin(lo, P[d]);
        hi = nux_tss_fmax(hi, P[d]);
    }
    return lo > x + NUX_tol_knot ? 1 : hi < x - NUX_tol_knot ? -1 : 0;
}

// The side of x on which coordinate d of each span of bs meeting [a, b]
// lies: 1 or -1 when the span's control points all lie clearly on that
// side (with positive weights a span lies in their hull), 0 when it may
// reach x. A sample inside such a span needs no evaluation for its sign.
// A span that may reach x is halved by its control points until its
// pieces are clear of x or short: a piece ending where a previous cut
// left the curve on the line is clear of it but for a sliver.
struct TssSpanSides {
    struct Piece {
        double l, r;
        int side;
    };
    struct Span {
        double l, r;
        int side;
        NUX_CNODE *node;
    };
    NUX_SPLINE *bs;
    int d;
    double x, a, b;
    NuxLocalVec<Span, 16> span;
    NuxLocalVec<Piece, 24> piece; // of span refined
    size_t at = 0, refined = SIZE_MAX, piece_at = 0;

    TssSpanSides(NUX_SPLINE *bs_, int d_, double x_, double a_, double b_) : bs(bs_), d(d_), x(x_), a(a_), b(b_)
    {
        for (NUX_CNODE *p = bs->node0; p && p != bs->noden && p->next; p = p->next) {
            const double l = *p->t, r = *p->next->t;
            if (!(l < r) || r < a || l > b)
                continue;
            span.push_back({l, r, tsscell_span_side(bs, p, d, x), p});
        }
    }
    bool one_side() const
    {
        for (const Span &q : span)
            if (q.side == 0 || q.side != span[0].side)
                return false;
        return !span.empty();
    }
    void halve(const TssBez &z, double l, double r, int depth)
    {
        const int k = tsscell_bez_side(z, d, x, NUX_tol_knot);
        if (k != 0 || depth == 10 || piece.size() >= 24) {
            piece.push_back({l, r, k});
            return;
        }
        TssBez zl, zr;
        tsscell_bez_halves(z, &zl, &zr);
        const double mid = 0.5 * (l + r);
        halve(zl, l, mid, depth + 1);
        halve(zr, mid, r, depth + 1);
    }
    // The known side at t inside span i, which may reach x, and where
    // that knowledge ends.
    int piece_side(size_t i, double t, double *until)
    {
        if (refined != i) {
            refined = i;
            piece.clear();
            piece_at = 0;
            const Span &q = span[i];
            const double l = nux_tss_fmax(a, q.l), r = nux_tss_fmin(b, q.r);
            TssBez z;
            if (l < r && tsscell_span_bez(bs, q.node, &z)) {
                tsscell_bez_from(&z, (l - q.l) / (q.r - q.l));
                tsscell_bez_upto(&z, (r - l) / (q.r - l));
                halve(z, l, r, 0);
            }
        }
        while (piece_at < piece.size() && piece[piece_at].r < t)
            ++piece_at;
        if (piece_at == piece.size() || piece[piece_at].l > t)
            return 0;
        int k = piece[piece_at].side;
        *until = piece[piece_at].r;
        if (k == 0 && t == piece[piece_at].r && piece_at + 1 < piece.size())
            k = piece[piece_at + 1].side, *until = piece[piece_at + 1].r;
        return k;
    }
    // The known side at t (0 when unknown) and until where it holds; t
    // must not decrease between calls.
    int at_t(double t, double *until)
    {
        while (at < span.size() && span[at].r < t)
            ++at;
        if (at == span.size() || span[at].l > t)
            return 0;
        int k = span[at].side;
        if (k == 0)
            return piece_side(at, t, until);
        // A knot belongs to both its spans.
        if (t == span[at].r && at + 1 < span.size() && span[at + 1].l <= t && span[at + 1].side != k)
            k = 0;
        *until = span[at].r;
        return k;
    }
};

// A stretch [lo, hi] of bs on which coordinate d keeps one side of x.
struct TssKnownSide {
    double lo = 1.0, hi = 0.0;
    bool neg = false;
    bool covers(double t) const { return lo <= t && t <= hi; }
};

// Whether coordinate d of bs stays clear of x over [p, q], the piece cut
// from the span that holds q (at_end) or p (else), the other end clipped
// to that span.
bool tsscell_piece_side(NUX_SPLINE *bs, int d, double x, double p, double q, bool at_end, TssKnownSide *out)
{
    if (!(p < q))
        return false;
    NUX_CNODE *keep = bs->node;
    if (at_end)
        nux_find_cnode_l(q, bs);
    else
        nux_find_cnode_r(p, bs);
    NUX_CNODE *sp = bs->node;
    bs->node = keep;
    if (!sp || !sp->t || !sp->next || !sp->next->t)
        return false;
    const double L = *sp->t, R = *sp->next->t;
    p = nux_tss_fmax(p, L);
    q = nux_tss_fmin(q, R);
    TssBez z;
    if (!(p < q) || !tsscell_span_bez(bs, sp, &z))
        return false;
    tsscell_bez_from(&z, (p - L) / (R - L));
    tsscell_bez_upto(&z, (q - p) / (R - p));
    const int k = tsscell_bez_side(z, d, x, 0.0);
    if (k == 0)
        return false;
    *out = {p, q, k < 0};
    return true;
}

// For a bracket [ta, tb] reaching past an end of the piece [lo, hi]
// (where the previous cut left the curve on the line), the stretch next to
// that end on which the curve is known to keep its side.
TssKnownSide tsscell_known_side(NUX_SPLINE *bs, int d, double x, double lo, double hi, double ta, double tb)
{
    TssKnownSide k;
    const double gaps[] = {1, 16, 256, 4096};
    for (double g : gaps) {
        if (tb > hi - NUX_tol_knot) {
            const double q = hi - g * NUX_tol_knot;
            if (q <= ta || tsscell_piece_side(bs, d, x, ta, q, true, &k))
                break;
        } else if (ta < lo + NUX_tol_knot) {
            const double p = lo + g * NUX_tol_knot;
            if (p >= tb || tsscell_piece_side(bs, d, x, p, tb, false, &k))
                break;
        } else {
            break;
        }
    }
    return k;
}

// The first crossing of coordinate d of bs with x strictly inside (lo, hi),
// sampled along each span and bisected: a lone trimming spline (a whole
// circle, say) need not be monotone, and the ray solver misses or answers
// only one of its crossings.
bool tsscell_bs_cross(NUX_SPLINE *bs, int d, double x, double lo, double hi, double *par, double *other)
{
    if (!bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return false;
    const double a = nux_tss_fmax(lo, *bs->node0->t), b = nux_tss_fmin(hi, *bs->noden->t);
    if (!(b > a))
        return false;
    TssSpanSides sides(bs, d, x, a, b);
    if (sides.one_side())
        return false;
    const int n = 16 * std::max(1, bs->n);
    double P[4] = {0, 0, 0, 0};
    auto off = [&](double t) { return nux_eval1_0(t, bs, P) >= 0 ? P[d] - x : NAN; };
    // Only the sign of a sample counts, and that it is clear of the line.
    double until = a;
    auto sample = [&](double t, int *known) {
        *known = sides.at_t(t, &until);
        return *known != 0 ? static_cast<double>(*known) : off(t);
    };
    int known_b = 0;
    double ta = a, fa = sample(a, &known_b);
    for (int k = 1; k <= n; ++k) {
        const double tb = k == n ? b : a + (b - a) * k / n;
        const double fb = sample(tb, &known_b);
        // Noise of a piece running along the line is no crossing.
        if (!std::isnan(fa) && !std::isnan(fb) && (fa < 0) != (fb < 0) &&
            nux_tss_fmax(std::fabs(fa), std::fabs(fb)) > NUX_tol_knot) {
            double l = ta, h = tb;
            const bool negl = fa < 0;
            // Where the curve's side is known the bisection needs no
            // evaluation; a bracket wholly past an end of the piece can
            // only give a crossing that is refused.
            const TssKnownSide known = tsscell_known_side(bs, d, x, lo, hi, ta, tb);
            bool past = false;
            for (int it = 0; it < 200 && l < 0.5 * (l + h) && 0.5 * (l + h) < h; ++it) {
                if (l >= hi - NUX_tol_knot || h <= lo + NUX_tol_knot) {
                    past = true;
                    break;
                }
                const double m = 0.5 * (l + h);
                bool neg = known.neg;
                if (!known.covers(m)) {
                    const double fm = off(m);
                    if (std::isnan(fm))
                        break;
                    neg = fm < 0;
                }
                if (neg == negl)
                    l = m;
                else
                    h = m;
            }
            const double t = 0.5 * (l + h);
            if (!past && t > lo + NUX_tol_knot && t < hi - NUX_tol_knot && nux_eval1_0(t, bs, P) >= 0) {
                *par = t;
                *other = P[1 - d];
                return true;
            }
        }
        ta = tb, fa = fb;
        // The samples before where the side stops being known would all
        // give that side: no crossing among them.
        if (known_b != 0 && k + 1 < n && a + (b - a) * (k + 1) / n < until) {
            const double f = (until - a) / (b - a) * n;
            int g = f < n - 1 ? static_cast<int>(f) : n - 1;
            while (g > k && !(a + (b - a) * g / n < until))
                --g;
            if (g > k) {
                k = g;
                ta = a + (b - a) * k / n;
            }
        }
    }
    return false;
}

// Whether the piece [lo, hi] of bs certainly does not cross the line: it
// misses the spline's domain, or the spans meeting it all lie clearly on
// one side (the test the sampler starts with). Neither the ray's crossing,
// which lies on the line and so outside the piece, nor the sampler could
// then give one, and both are spared.
bool tsscell_piece_clear(NUX_SPLINE *bs, int d, double x, double lo, double hi)
{
    if (!bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return false;
    const double a = nux_tss_fmax(lo, *bs->node0->t), b = nux_tss_fmin(hi, *bs->noden->t);
    if (!(b > a))
        return true;
    int side = 0;
    for (NUX_CNODE *p = bs->node0; p && p != bs->noden && p->next; p = p->next) {
        const double l = *p->t, r = *p->next->t;
        if (!(l < r) || r < a || l > b)
            continue;
        const int k = tsscell_span_side(bs, p, d, x);
        if (k == 0 || (side != 0 && k != side))
            return false;
        side = k;
    }
    return side != 0;
}

// Whether bs meets the line at par only touching it: just before and just
// after, it lies clearly on one side (the ray solver reports such points).
bool tsscell_touches(NUX_SPLINE *bs, int d, double x, double par, double lo, double hi)
{
    const double h = 1e-3 * (hi - lo);
    double A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
    if (nux_eval1_0(nux_tss_fmax(lo, par - h), bs, A) < 0 || nux_eval1_0(nux_tss_fmin(hi, par + h), bs, B) < 0)
        return false;
    const double a = A[d] - x, b = B[d] - x;
    return std::fabs(a) > NUX_tol_knot && std::fabs(b) > NUX_tol_knot && (a > 0) == (b > 0);
}

// The line crossings of trimming splines asked for by one polygon cut: the
// pieces of a split edge are looked at again on the same line, and the
// ray's answer depends only on the spline and the line.
struct TssRayAnswer {
    const NUX_SPLINE *bs;
    int d;
    double x;
    int hit, status;
    double other, par;
};
struct TssRayMemo {
    NuxLocalVec<TssRayAnswer, 8> seen;
    TssRayMemo *prev;
};
thread_local TssRayMemo *tsscell_rays = nullptr;

// The ray solvers' crossing; other and par are written only on a hit.
int tsscell_ray(NUX_SPLINE *bs, int d, double x, double *other, double *par, int *status)
{
    if (tsscell_rays)
        for (const TssRayAnswer &a : tsscell_rays->seen)
            if (a.bs == bs && a.d == d && std::memcmp(&a.x, &x, sizeof x) == 0) {
                if (a.hit) {
                    *other = a.other;
                    *par = a.par;
                }
                *status = a.status;
                return a.hit;
            }
    double o = 0, p = 0;
    int st = 0;
    const int hit = d == 0 ? nux_x_bs_rayu_v(x, bs, &o, &p, &st) : nux_x_bs_rayv_u(x, bs, &o, &p, &st);
    if (tsscell_rays)
        tsscell_rays->seen.push_back({bs, d, x, hit, st, o, p});
    if (hit) {
        *other = o;
        *par = p;
    }
    *status = st;
    return hit;
}

// Whether an edge of poly starts at vertex W, at y across the line of
// direction d.
bool tsscell_starts_at(const NUX_TSS_POLY *poly, const NUX_TSS_VERT *W, int d, double y)
{
    const NUX_TSS_EDGE *g = poly->edge0;
    for (int c = 0; c < poly->num_edge && g; ++c, g = g->pnext)
        if (g->vert[0] == W && std::fabs(g->end[0].uv[1 - d] - y) <= NUX_tol_knot)
            return true;
    return false;
}

NUX_TSS_EDGE *tsscell_new_edge(NUX_TSS_MESH *mesh)
{
    NUX_TSS_EDGE *e = nux_tss_fetch_edge(mesh);
    e->flag = mesh->num_edge;
    nux_tss_mesh_add_edge(mesh, e);
    return e;
}

} // namespace

extern "C" {

int nux_tss_edge_cut_iso(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                         NUX_TSS_EDGE *A, int d, int k, double x, double ***grid, nux_tss_point_cb point_cb,
                         void *data)
{
    void *tev = nullptr;
    double s0, t0, s1, t1, uv0[2], uv1[2];
    // A seam edge (not bounding the face) carries grid bookkeeping instead
    // of curve parameters: it is cut like an isoline.
    if (!nux_tss_edge_get_te_data(A, &tev, &s0, &t0, &s1, &t1, uv0, uv1))
        tev = nullptr;
    auto *te = static_cast<NUX_TEDGE *>(tev);
    double uv[2] = {0, 0}, s = 0, t = 0;
    if (te) {
        NUX_SPLINE *bs = nullptr;
        const int nbs = nux_tss_pedge_splines(te->pedge, &bs);
        const double lo = nux_tss_fmin(s0, s1), hi = nux_tss_fmax(s0, s1);
        bool found = false;
        for (int i = 0; i < nbs && bs && !found; ++i, bs = bs->next) {
            nux_mmbox *box = nux_box(bs);
            if (!box || x < box->min[d] - NUX_tol_knot || x > box->max[d] + NUX_tol_knot)
                continue;
            if (tsscell_piece_clear(bs, d, x, lo, hi))
                continue;
            double other = 0, par = 0;
            int status = 0;
            const int hit = tsscell_ray(bs, d, x, &other, &par, &status);
            const bool ray_ok = hit == 1 && par > lo + NUX_tol_knot && par < hi - NUX_tol_knot &&
                                !tsscell_touches(bs, d, x, par, lo, hi);
            if (!ray_ok && !tsscell_bs_cross(bs, d, x, lo, hi, &par, &other))
                continue;
            uv[d] = x;
            uv[1 - d] = other;
            s = par;
            found = true;
        }
        if (!found)
            return 0;
        t = tsscell_edge_t(obp, te, uv, s);
        return nux_tss_edge_split_srf_cb(obp, setup, mesh, poly, A, te, uv, s, t, point_cb, data);
    }
    const double a = A->end[0].uv[d], b = A->end[1].uv[d];
    if (std::fabs(A->end[0].uv[1 - d] - A->end[1].uv[1 - d]) > NUX_tol_knot)
        return 0;
    if (!(x > nux_tss_fmin(a, b) + NUX_tol_knot && x < nux_tss_fmax(a, b) - NUX_tol_knot))
        return 0;
    uv[d] = x;
    uv[1 - d] = A->end[0].uv[1 - d];
    s = std::trunc(A->end[0].s);
    t = std::trunc(A->end[0].t);
    if (!grid || poly->subd_level >= 0)
        return nux_tss_edge_split_srf_cb(obp, setup, mesh, poly, A, nullptr, uv, s, t, point_cb, data);
    const int line = static_cast<int>(t);
    return nux_tss_edge_split_ij(obp->obj, setup, mesh, poly, A, uv, d == 0 ? k : line, d == 0 ? line : k, grid);
}

int nux_tss_poly_cut_iso(const double *isos, NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                         NUX_TSS_POLY **pp, int d, int k, NUX_TSS_POLY **low, NUX_TSS_POLY **high, double ***grid,
                         nux_tss_point_cb point_cb, void *data)
{
    *low = *high = nullptr;
    NUX_TSS_POLY *P = *pp;
    const double x = isos[k];
    double ext[4]; // umin, umax, vmin, vmax
    nux_tss_poly_get_uv_maxmin_with_tedges(P, &ext[0], &ext[1], &ext[2], &ext[3]);
    if (x < ext[2 * d] + NUX_tol_knot) {
        *high = P;
        return 0;
    }
    if (x > ext[2 * d + 1] - NUX_tol_knot) {
        *low = P;
        return 0;
    }
    {
        // Both pieces of a split edge are looked at again: a trimming edge
        // may cross the line more than once.
        struct RayScope {
            TssRayMemo memo;
            RayScope() : memo{{}, tsscell_rays} { tsscell_rays = &memo; }
            ~RayScope() { tsscell_rays = memo.prev; }
        } rays;
        NuxLocalVec<NUX_TSS_EDGE *, 32> todo;
        NUX_TSS_EDGE *e = P->edge0;
        for (int i = 0; i < P->num_edge && e; ++i, e = e->pnext)
            todo.push_back(e);
        while (!todo.empty()) {
            NUX_TSS_EDGE *g = todo.back();
            todo.pop_back();
            NUX_TSS_EDGE *after = g->pnext;
            const int before = P->num_edge;
            nux_tss_edge_cut_iso(obp, setup, mesh, P, g, d, k, x, grid, point_cb, data);
            if (P->num_edge == before)
                continue;
            // A polygon of one edge (a lone trimming loop) is its own
            // successor: walk the pieces round to it, not zero steps.
            NUX_TSS_EDGE *h = g;
            do {
                todo.push_back(h);
                h = h->pnext;
            } while (h && h != after);
        }
    }
    struct Cross {
        double y;
        NUX_TSS_EDGE *e;
    };
    NuxLocalVec<Cross, 8> cross;
    NUX_TSS_EDGE *e = P->edge0;
    for (int i = 0; i < P->num_edge && e; ++i, e = e->pnext) {
        if (std::fabs(e->end[1].uv[d] - x) > NUX_tol_knot)
            continue;
        const double y = e->end[1].uv[1 - d];
        bool seen = false;
        for (const Cross &c : cross)
            seen = seen || std::fabs(c.y - y) <= NUX_tol_knot;
        if (!seen)
            cross.push_back({y, e});
    }
    // Stable insertion: the same order as a stable sort, without its buffer.
    for (size_t i = 1; i < cross.size(); ++i) {
        const Cross c = cross[i];
        size_t j = i;
        for (; j > 0 && c.y < cross[j - 1].y; --j)
            cross[j] = cross[j - 1];
        cross[j] = c;
    }
    NUX_TSS_POLY *L = nux_tss_fetch_poly(mesh);
    L->flag = mesh->num_poly;
    nux_tss_mesh_add_poly(mesh, L);
    if (P->subd_level >= 0) {
        ++P->subd_level;
        if (P->subd_level > mesh->max_subd_level)
            mesh->max_subd_level = P->subd_level;
    }
    L->subd_level = P->subd_level;
    NuxLocalVec<NUX_TSS_EDGE *, 32> edges;
    e = P->edge0;
    for (int i = 0; i < P->num_edge && e; ++i, e = e->pnext)
        edges.push_back(e);
    for (NUX_TSS_EDGE *g : edges) {
        void *tev = nullptr;
        double s0, t0, s1, t1, uv0[2], uv1[2];
        if (!nux_tss_edge_get_te_data(g, &tev, &s0, &t0, &s1, &t1, uv0, uv1))
            tev = nullptr; // a seam edge: its s are no pedge parameters
        double pos;
        double mid[2];
        auto *te = static_cast<NUX_TEDGE *>(tev);
        if (te && te->pedge && nux_eval1_0(0.5 * (s0 + s1), te->pedge, mid) >= 0)
            pos = mid[d];
        else
            pos = std::fabs(g->end[0].uv[d] - x) > std::fabs(g->end[1].uv[d] - x) ? g->end[0].uv[d] : g->end[1].uv[d];
        const bool low_way = d == 0 ? g->end[1].uv[1] > g->end[0].uv[1] : g->end[0].uv[0] > g->end[1].uv[0];
        if (pos < x - NUX_tol_knot || (pos < x + NUX_tol_knot && low_way)) {
            nux_tss_edge_extract_from_poly(P, g);
            nux_tss_poly_add_edge(L, g, nullptr);
        }
    }
    const int n = static_cast<int>(cross.size());
    for (int i = 0; i < n; ++i) {
        NUX_TSS_EDGE *V = cross[static_cast<size_t>(i)].e;
        NUX_TSS_VERT *W = V->vert[1];
        NUX_TSS_POLY *own = V->owner;
        NUX_TSS_EDGE *f = V->pnext;
        bool cont = true;
        for (int c = 0; c < own->num_edge && f != V; ++c, f = f->pnext)
            if (f->vert[0] == W && f != V->twin) {
                cont = std::fabs(f->end[0].uv[1 - d] - V->end[1].uv[1 - d]) > NUX_tol_knot;
                break;
            }
        if (!cont)
            continue;
        const bool in_low = own == L;
        int j = (in_low == (d == 0)) ? i + 1 : i - 1;
        if (j < 0 || j >= n) {
            // Two trimming edges leaving a corner at a narrow angle may
            // cross just beyond it as fitted: between the corner and the
            // crossing the loop runs the other way round, and the cut
            // closes its piece the other way along the line, to where
            // the piece goes on.
            j = 2 * i - j;
            if (j < 0 || j >= n || !tsscell_starts_at(own, cross[static_cast<size_t>(j)].e->vert[1], d,
                                                      cross[static_cast<size_t>(j)].y))
                continue;
        }
        NUX_TSS_EDGE *Pt = cross[static_cast<size_t>(j)].e;
        NUX_TSS_EDGE *C1 = tsscell_new_edge(mesh);
        nux_tss_edge_copy_vert_data(V, 1, C1, 0);
        nux_tss_edge_copy_vert_data(Pt, 1, C1, 1);
        NUX_TSS_EDGE *C2 = tsscell_new_edge(mesh);
        nux_tss_edge_copy_vert_data(Pt, 1, C2, 0);
        nux_tss_edge_copy_vert_data(V, 1, C2, 1);
        // The cut runs along the isoline, not the trimming edge its ends
        // lie on: were both ends left naming one trimming edge, the cut
        // would read as a piece of that edge (with no parameter span), be
        // missed by later cuts and leave the cells open.
        for (NUX_TSS_EDGE *c : {C1, C2})
            for (NUX_TSS_END &end : c->end) {
                end.obj = obp->obj;
                end.s = d;
                end.t = k;
            }
        nux_tss_poly_add_edge(own, C1, V->pnext);
        NUX_TSS_POLY *other = in_low ? P : L;
        NUX_TSS_EDGE *at = other->edge0;
        NUX_TSS_EDGE *g = other->edge0;
        for (int c = 0; c < other->num_edge && g; ++c, g = g->pnext)
            if (g->vert[0] == W && std::fabs(g->end[0].uv[1 - d] - V->end[1].uv[1 - d]) <= NUX_tol_knot) {
                at = g;
                break;
            }
        nux_tss_poly_add_edge(other, C2, at);
        nux_tss_edge_set_twin(C1, C2);
    }
    if (L->num_edge > 0) {
        *low = L;
    } else {
        nux_tss_poly_extract_from_mesh(L, mesh);
        nux_tss_return_poly(&L);
    }
    if (P->num_edge > 0) {
        *high = P;
    } else {
        nux_tss_poly_extract_from_mesh(P, mesh);
        nux_tss_return_poly(pp);
    }
    return 0;
}

int nux_tss_cell_subdivide(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *P,
                           int check_int_bnd, const double *u, int i0, int i1, const double *v, int j0, int j1,
                           double ***grid, nux_tss_point_cb point_cb, nux_tss_normal_cb normal_cb, void *data)
{
    double lu[3], lv[3]; // a cell's own two intervals once the criteria cut it
    // A cell shrunk to a rounding step is cut at its own ends: the same
    // polygon comes back over the same cell at the same level for ever.
    const NUX_TSS_POLY *seen = nullptr;
    double seen_cell[4] = {0, 0, 0, 0};
    int seen_level = 0, same = 0;
    const int budget = nux_tss_poly_budget();
    for (;;) {
        // A tolerance far below what the solid's size needs would divide
        // the cells until the memory gives out.
        if (budget > 0 && mesh->num_poly > budget) {
            nux_tss_poly_budget_spend();
            return 1;
        }
        if (i1 - i0 > 1 || j1 - j0 > 1) {
            if (setup->use_max_subd_level && P->subd_level >= setup->max_subd_level)
                return 0;
            NUX_TSS_POLY *low = nullptr, *high = nullptr;
            const bool in_u = (j1 - j0) < (i1 - i0);
            const int m = in_u ? (i0 + i1) / 2 : (j0 + j1) / 2;
            nux_tss_poly_cut_iso(in_u ? u : v, obp, setup, mesh, &P, in_u ? 0 : 1, m, &low, &high, grid, point_cb,
                                 data);
            if (high) {
                if (low) {
                    const int r = in_u ? nux_tss_cell_subdivide(obp, setup, mesh, low, check_int_bnd, u, i0, m, v, j0,
                                                                j1, grid, point_cb, normal_cb, data)
                                       : nux_tss_cell_subdivide(obp, setup, mesh, low, check_int_bnd, u, i0, i1, v, j0,
                                                                m, grid, point_cb, normal_cb, data);
                    if (r != 0)
                        return r;
                }
                P = high;
                (in_u ? i0 : j0) = m;
            } else if (low) {
                P = low;
                (in_u ? i1 : j1) = m;
            } else {
                return 1;
            }
            continue;
        }
        if (P->subd_level < 0)
            P->subd_level = 0;
        const double u0 = u[i0], u1 = u[i1], v0 = v[j0], v1 = v[j1];
        if (P == seen && P->subd_level == seen_level && u0 == seen_cell[0] && u1 == seen_cell[1] &&
            v0 == seen_cell[2] && v1 == seen_cell[3]) {
            if (++same >= 64)
                return 1;
        } else {
            seen = P;
            seen_level = P->subd_level;
            seen_cell[0] = u0, seen_cell[1] = u1, seen_cell[2] = v0, seen_cell[3] = v1;
            same = 0;
        }
        if (setup->use_min_uv_size && u1 - u0 < setup->min_u_size && v1 - v0 < setup->min_v_size)
            return 0;
        int w = 0;
        double su, sv;
        if (check_int_bnd == 1)
            w = nux_tss_poly_check_int_bnd(obp->obj, P, u0, u1, v0, v1, &su, &sv);
        if (w == 0) {
            check_int_bnd = 0;
            w = nux_tss_poly_check_subd_crit_srf_cb(obp, P, setup, u0, u1, v0, v1, &su, &sv, normal_cb, data);
            if (w == 0) {
                NUX_TSS_EDGE *e = P->edge0;
                double split;
                NUX_TSS_PT_CACHE cache{};
                for (int c = 0; c < P->num_edge && e; ++c, e = e->pnext)
                    if (nux_tss_edge_check_subd_crit_cached(obp, e, setup, &split, point_cb, normal_cb, data, &cache) >
                        0) {
                        w = 3;
                        break;
                    }
            }
        }
        if (setup->use_min_uv_size) {
            if (u1 - u0 < setup->min_u_size)
                w &= ~1;
            if (v1 - v0 < setup->min_v_size)
                w &= ~2;
        }
        if (w == 0)
            return 0;
        nux_tss_split_values(P, u0, u1, v0, v1, &su, &sv);
        if (w & 1) {
            lu[0] = u0, lu[1] = su, lu[2] = u1;
            i1 = 2;
        } else {
            lu[0] = u0, lu[1] = u1;
            i1 = 1;
        }
        if (w & 2) {
            lv[0] = v0, lv[1] = sv, lv[2] = v1;
            j1 = 2;
        } else {
            lv[0] = v0, lv[1] = v1;
            j1 = 1;
        }
        u = lu;
        v = lv;
        i0 = j0 = 0;
    }
}

int nux_tss_bnd_edge_refine(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                            void *tev, NUX_TSS_EDGE *E, NUX_SPLINE *first, NUX_SPLINE *last)
{
    auto *te = static_cast<NUX_TEDGE *>(tev);
    if (!E || !te || !E->bnd || te->twin || !first || !last || first == last || !te->pedge)
        return 0;
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    int count = 1;
    for (NUX_SPLINE *b = first;; b = b->next, ++count) {
        nux_mmbox *box = nux_box(b);
        if (box)
            for (int c = 0; c < 2; ++c) {
                lo[c] = nux_tss_fmin(lo[c], box->min[c]);
                hi[c] = nux_tss_fmax(hi[c], box->max[c]);
            }
        if (b == last || !b->next || b->next == first)
            break;
    }
    bool inside = true;
    for (int c = 0; c < 2; ++c) {
        const double a = nux_tss_fmin(E->end[0].uv[c], E->end[1].uv[c]) - NUX_tol_knot;
        const double b = nux_tss_fmax(E->end[0].uv[c], E->end[1].uv[c]) + NUX_tol_knot;
        inside = inside && lo[c] >= a && hi[c] <= b;
    }
    if (inside)
        return 0;
    NUX_SPLINE *M = first;
    for (int i = 0; i < count / 2; ++i)
        M = M->next;
    if (!M->node0)
        return 0;
    const double s = *M->node0->t;
    double uv[2];
    if (nux_eval1_0(s, te->pedge, uv) < 0)
        return 0;
    const double t = tsscell_edge_t(obp, te, uv, s);
    if (nux_tss_edge_split(obp, setup, mesh, poly, E, te, uv, s, t) < 0)
        return 0;
    NUX_TSS_EDGE *second = E->pnext;
    const int a = nux_tss_bnd_edge_refine(obp, setup, mesh, poly, te, E, first, M->prev);
    const int b = nux_tss_bnd_edge_refine(obp, setup, mesh, poly, te, second, M, last);
    return a + b + 1;
}

int nux_tss_bnd_loop_split(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                           NUX_TSS_EDGE *first, int count)
{
    int splits = 0;
    while (first && count > 0 && count < 3) {
        NUX_TSS_EDGE *best = nullptr, *e = first;
        double span = 0;
        for (int i = 0; i < count && e; ++i, e = e->pnext) {
            const double d = std::fabs(e->end[1].s - e->end[0].s);
            void *obj = e->end[0].obj;
            if (e->bnd && !e->twin && obj && obj == e->end[1].obj && nux_id_object(obj) == NUX_TEDGE_ID && d > span) {
                best = e;
                span = d;
            }
        }
        if (!best || !(span > NUX_tol_knot))
            break;
        auto *te = static_cast<NUX_TEDGE *>(best->end[0].obj);
        const double s = 0.5 * (best->end[0].s + best->end[1].s);
        double uv[3];
        if (!te->pedge || nux_eval1_0(s, te->pedge, uv) < 0 ||
            nux_tss_edge_split(obp, setup, mesh, poly, best, te, uv, s, tsscell_edge_t(obp, te, uv, s)) < 0)
            break;
        ++count;
        ++splits;
    }
    return splits;
}

const void *nux_tss_turns_begin(const double *u, int nu, const double *v, int nv)
{
    const TssTurns *prev = tsscell_turns;
    tsscell_turns = new TssTurns{{u, v}, {u ? nu : 0, v ? nv : 0}};
    return prev;
}

void nux_tss_turns_end(const void *prev)
{
    delete tsscell_turns;
    tsscell_turns = static_cast<const TssTurns *>(prev);
}

void nux_tss_split_values(const NUX_TSS_POLY *poly, double u0, double u1, double v0, double v1, double *su,
                          double *sv)
{
    *su = tsscell_value(poly, 0, u0, u1);
    *sv = tsscell_value(poly, 1, v0, v1);
}

} // extern "C"
