// Areas of planar curves, surface area and volume integrands, and integrals
// over the trimmed parameter regions of faces.
#include "NurbsKernel/C/integrals/nux_region.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/intersect/nux_xprim.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/tessellation/nux_tssiter.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/topology/nux_facesh.h"

namespace {

// X ^ Y: the 2D cross product, or N . (X x Y) in 3D.
double region_wedge(const double *X, const double *Y, int dim, const double *N)
{
    if (dim == 2 || !N)
        return X[0] * Y[1] - X[1] * Y[0];
    return N[0] * (X[1] * Y[2] - X[2] * Y[1]) + N[1] * (X[2] * Y[0] - X[0] * Y[2]) + N[2] * (X[0] * Y[1] - X[1] * Y[0]);
}

// Plain coordinates of a stored control point (3, zero-padded).
void region_plain(const NUX_SPLINE *bs, const double *Pw, double *out)
{
    const double w = bs->rat == -1 && Pw[bs->dim] != 0.0 ? Pw[bs->dim] : 1.0;
    out[0] = out[1] = out[2] = 0.0;
    for (int k = 0; k < bs->dim && k < 3; ++k)
        out[k] = Pw[k] / w;
}

NUX_SPLINE *region_first_bs(void *crv)
{
    if (!crv)
        return nullptr;
    const int id = nux_id_object(crv);
    if (id == NUX_SPLINE_ID)
        return static_cast<NUX_SPLINE *>(crv);
    if (id == NUX_CURVE_ID)
        return static_cast<NUX_CURVE *>(crv)->bs0;
    return nullptr;
}

// Calls f on each spline of a spline or a curve (its ring from bs0).
template <class F> int region_each_bs(void *crv, F f)
{
    NUX_SPLINE *b0 = region_first_bs(crv);
    if (!b0)
        return 0;
    if (nux_id_object(crv) == NUX_SPLINE_ID) {
        f(b0);
        return 1;
    }
    int n = 0;
    NUX_SPLINE *b = b0;
    do {
        f(b);
        ++n;
        b = b->next;
    } while (b && b != b0);
    return n;
}

// Centre of the box of the control points of a spline or curve.
void region_crv_centre(void *crv, double *C)
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    region_each_bs(crv, [&](NUX_SPLINE *bs) {
        for (const NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next) {
            double P[3];
            region_plain(bs, n->Pw, P);
            for (int k = 0; k < 3; ++k) {
                lo[k] = any ? std::fmin(lo[k], P[k]) : P[k];
                hi[k] = any ? std::fmax(hi[k], P[k]) : P[k];
            }
            any = true;
        }
    });
    for (int k = 0; k < 3; ++k)
        C[k] = 0.5 * (lo[k] + hi[k]);
}

int region_bs_spans(const NUX_SPLINE *bs)
{
    int n = 0;
    for (const NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next)
        if (*nd->t != *nd->next->t)
            ++n;
    return n;
}

// The start and end points of a spline.
void region_bs_ends(NUX_SPLINE *bs, double *A, double *B)
{
    double P[4];
    nux_set_pt_soe_bs(bs, 0, P);
    for (int k = 0; k < 3; ++k)
        A[k] = k < bs->dim ? P[k] : 0.0;
    nux_set_pt_soe_bs(bs, 1, P);
    for (int k = 0; k < 3; ++k)
        B[k] = k < bs->dim ? P[k] : 0.0;
}

// Twice the signed area swept by one spline about C, span by span.
double region_bs_area2(NUX_SPLINE *bs, const double *N, double tol, const double *C, int *count)
{
    const int spans = region_bs_spans(bs);
    if (spans < 1)
        return 0.0;
    const double stol = tol / spans;
    NUX_CNODE *saved = bs->node;
    double sum = 0.0;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
        if (*nd->t == *nd->next->t)
            continue;
        bs->node = nd;
        NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs, nullptr);
        if (!bez)
            continue;
        if (bez->m == 1) {
            double P0[3], P1[3];
            region_plain(bez, bez->node0->Pw, P0);
            region_plain(bez, bez->node0->next->Pw, P1);
            for (int k = 0; k < 3; ++k) {
                P0[k] -= C[k];
                P1[k] -= C[k];
            }
            sum += region_wedge(P0, P1, bs->dim, N);
        } else {
            NUX_AREA_CRV_DATA d{bez, N, {C[0], C[1], C[2]}};
            double v = 0.0;
            if (nux_integ_fn(nux_area_crv_integrand, &d, *bez->node0->t, *bez->noden->t, stol, &v) != 0)
                ++*count;
            sum += v;
        }
        nux_Bez_ret(&bez);
    }
    bs->node = saved;
    return sum;
}

// Twice the signed area of a spline or curve about C.
double region_crv_area2(void *crv, const double *N, double tol, const double *C, int *count, bool *ok)
{
    *ok = false;
    NUX_SPLINE *b0 = region_first_bs(crv);
    if (!b0 || b0->dim < 2 || b0->dim > 3 || (b0->dim == 3 && !N))
        return 0.0;
    *ok = true;
    if (nux_id_object(crv) == NUX_SPLINE_ID) {
        double Cb[3], A[3], B[3], D[3], E[3];
        region_crv_centre(b0, Cb);
        double s = region_bs_area2(b0, N, tol, Cb, count);
        region_bs_ends(b0, A, B);
        for (int k = 0; k < 3; ++k) {
            D[k] = Cb[k] - C[k];
            E[k] = B[k] - A[k];
        }
        return s + region_wedge(D, E, b0->dim, N);
    }
    const int nbs = region_each_bs(crv, [](NUX_SPLINE *) {});
    double Cc[3];
    region_crv_centre(crv, Cc);
    double sum = 0.0, first[3] = {0, 0, 0}, last[3] = {0, 0, 0};
    bool started = false;
    region_each_bs(crv, [&](NUX_SPLINE *bs) {
        if (bs->dim != b0->dim)
            return;
        double Cb[3], A[3], B[3], D[3], E[3];
        region_crv_centre(bs, Cb);
        double s = region_bs_area2(bs, N, tol / nbs, Cb, count);
        region_bs_ends(bs, A, B);
        for (int k = 0; k < 3; ++k) {
            D[k] = Cb[k] - Cc[k];
            E[k] = B[k] - A[k];
        }
        sum += s + region_wedge(D, E, bs->dim, N);
        if (!started) {
            for (int k = 0; k < 3; ++k)
                first[k] = A[k];
            started = true;
        }
        for (int k = 0; k < 3; ++k)
            last[k] = B[k];
    });
    double D[3], E[3];
    for (int k = 0; k < 3; ++k) {
        D[k] = Cc[k] - C[k];
        E[k] = last[k] - first[k];
    }
    return sum + region_wedge(D, E, b0->dim, N);
}

// ---- Fans

struct RegionFan {
    double O[2];
    NUX_SPLINE *bs;
    nux_integ_fn_t f;
    nux_vinteg_fn vf;
    void *data;
    int n;
    double mid; // of the cell's knot span
};

bool region_fan_point(const double *ts, const RegionFan *r, double *X, double *J)
{
    // The derivative from the cell's own span: at a join where the curve
    // is only continuous, the neighbour's would give the Romberg table an
    // error of first order at the cell's end.
    double Q[4], D[4];
    double *out[2] = {Q, D};
    if (nux_eval1_n(ts[0], r->bs, ts[0] < r->mid ? 1 : -1, 1, out) < 0)
        return false;
    const double s = ts[1];
    X[0] = (1.0 - s) * r->O[0] + s * Q[0];
    X[1] = (1.0 - s) * r->O[1] + s * Q[1];
    *J = s * ((Q[0] - r->O[0]) * D[1] - (Q[1] - r->O[1]) * D[0]);
    return true;
}

double region_fan_val(const double *ts, void *rec)
{
    const auto *r = static_cast<const RegionFan *>(rec);
    double X[2], J;
    if (!region_fan_point(ts, r, X, &J))
        return 0.0;
    return J == 0.0 ? 0.0 : r->f(X, r->data) * J;
}

int region_fan_vval(const double *ts, void *rec, double *out)
{
    const auto *r = static_cast<const RegionFan *>(rec);
    double X[2], J;
    if (!region_fan_point(ts, r, X, &J))
        return -1;
    const int s = r->vf(X, r->data, out);
    for (int k = 0; k < r->n; ++k)
        out[k] *= J;
    return s;
}

// Sums the fan cells of one spline: every non-empty knot span is its own
// cell, so that no symmetry of the whole boundary aliases the first
// levels of the Romberg table. poll counts down to the next abort poll
// (null: no polling).
template <class Cell> int region_fan_cells(NUX_SPLINE *bs, int *poll, Cell cell)
{
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
        const double t0 = *nd->t, t1 = *nd->next->t;
        if (!(t1 > t0))
            continue;
        if (poll) {
            if (--*poll <= 0) {
                *poll = 10;
                if (nux_check_abort())
                    return 2;
            }
        }
        const double lo[2] = {t0, 0.0}, hi[2] = {t1, 1.0};
        const int s = cell(lo, hi);
        if (s == 2)
            return 2;
    }
    return 0;
}

int region_fan_scalar(NUX_SPLINE *bs, const double *O, nux_integ_fn_t f, void *data, double abstol, double reltol,
                      double *value, double *err, int *poll)
{
    RegionFan r{{O[0], O[1]}, bs, f, nullptr, data, 1, 0.0};
    return region_fan_cells(bs, poll, [&](const double *lo, const double *hi) {
        r.mid = 0.5 * (lo[0] + hi[0]);
        double v = 0.0, e = 0.0;
        const int s = nux_integ_fn3(region_fan_val, &r, lo, hi, 2, abstol, reltol, 20, &v, &e);
        *value += v;
        *err += e;
        return s;
    });
}

int region_fan_vector(NUX_SPLINE *bs, const double *O, nux_vinteg_fn f, void *data, const double *abstol,
                      const double *reltol, double *value, double *err, int n, int *poll)
{
    RegionFan r{{O[0], O[1]}, bs, nullptr, f, data, n, 0.0};
    double *v = nux_al_dbl(2 * n), *e = v + n;
    const int s = region_fan_cells(bs, poll, [&](const double *lo, const double *hi) {
        r.mid = 0.5 * (lo[0] + hi[0]);
        const int st = nux_vsum_Romberg3(region_fan_vval, &r, lo, hi, 2, n, abstol, reltol, 20, v, e);
        for (int k = 0; k < n; ++k) {
            value[k] += v[k];
            err[k] += std::fabs(e[k]);
        }
        return st;
    });
    nux_dal_dbl(&v, 2 * n);
    return s;
}

// Calls cell(bs, a, b) for each knot span of the curve's splines that
// overlaps [lo, hi], clipped to it; returns the count, or 2 when a cell
// gave 2.
template <class Cell> int region_piece_cells(void *crv, double lo, double hi, Cell cell)
{
    int n = 0, status = 0;
    region_each_bs(crv, [&](NUX_SPLINE *bs) {
        if (status == 2 || bs->dim < 2)
            return;
        for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
            const double a = std::fmax(*nd->t, lo), b = std::fmin(*nd->next->t, hi);
            if (!(b > a))
                continue;
            ++n;
            if (cell(bs, a, b) == 2) {
                status = 2;
                return;
            }
        }
    });
    return status == 2 ? -1 : n;
}

// The cells of one polygon edge: the piece of its curve between t0 and t1,
// negated when the edge runs against the curve. Each cell gets an equal
// share of the edge's tolerance. 0, or 2 when a cell gave 2.
template <class Fan> int region_poly_edge(void *crv, double t0, double t1, Fan fan)
{
    const double lo = std::fmin(t0, t1), hi = std::fmax(t0, t1);
    const double sign = t1 < t0 ? -1.0 : 1.0;
    const int pieces = region_piece_cells(crv, lo, hi, [](NUX_SPLINE *, double, double) { return 0; });
    if (pieces <= 0)
        return 0;
    return region_piece_cells(crv, lo, hi, [&](NUX_SPLINE *bs, double a, double b) {
               return fan(bs, a, b, sign, 1.0 / pieces);
           }) < 0
               ? 2
               : 0;
}

// One piece of a polygon's boundary: a parameter-space curve from t0 to
// t1 (either way round), or, with crv null, the straight line from a to b
// (t running over [0, 1]). a and b are its end points.
struct RegionPiece {
    void *crv;
    double t0, t1;
    double a[2], b[2];
};

bool region_piece_pt(const RegionPiece &p, double t, double *X)
{
    if (!p.crv) {
        X[0] = p.a[0] + t * (p.b[0] - p.a[0]);
        X[1] = p.a[1] + t * (p.b[1] - p.a[1]);
        return true;
    }
    double P[4] = {0, 0, 0, 0};
    if (nux_eval1_0(t, p.crv, P) < 0)
        return false;
    X[0] = P[0];
    X[1] = P[1];
    return true;
}

RegionPiece region_line_piece(const double *a, const double *b)
{
    return RegionPiece{nullptr, 0.0, 1.0, {a[0], a[1]}, {b[0], b[1]}};
}

// The piece of p between its parameters ta and tb.
bool region_sub_piece(const RegionPiece &p, double ta, double tb, RegionPiece *out)
{
    double A[2], B[2];
    if (!region_piece_pt(p, ta, A) || !region_piece_pt(p, tb, B))
        return false;
    *out = p.crv ? RegionPiece{p.crv, ta, tb, {A[0], A[1]}, {B[0], B[1]}} : region_line_piece(A, B);
    return true;
}

// Parameters strictly inside the piece where its coordinate q crosses k:
// per knot span, the roots of the span's Bezier form, polished on the
// curve itself.
void region_piece_cuts(const RegionPiece &p, int q, double k, std::vector<double> &cuts)
{
    const double lo = std::fmin(p.t0, p.t1), hi = std::fmax(p.t0, p.t1);
    if (!p.crv) {
        const double fa = p.a[q] - k, fb = p.b[q] - k;
        if ((fa < 0.0 && fb > 0.0) || (fa > 0.0 && fb < 0.0))
            cuts.push_back(fa / (fa - fb));
        return;
    }
    const double Q[3] = {k, k, 0.0}, N[3] = {q == 0 ? 1.0 : 0.0, q == 1 ? 1.0 : 0.0, 0.0};
    region_each_bs(p.crv, [&](NUX_SPLINE *bs) {
        if (bs->dim < 2)
            return;
        NUX_CNODE *saved = bs->node;
        for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
            const double ka = *nd->t, kb = *nd->next->t;
            if (!(kb > ka) || kb <= lo || ka >= hi)
                continue;
            bs->node = nd;
            NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs, nullptr);
            if (!bez)
                continue;
            double r[34];
            const double b0 = *bez->node0->t, b1 = *bez->noden->t;
            const int n = b1 > b0 ? nux_x_Bez_ipl(bez, Q, N, r) : 0;
            nux_Bez_ret(&bez);
            for (int i = 0; i < n; ++i) {
                double t = ka + (r[i] - b0) / (b1 - b0) * (kb - ka);
                for (int it = 0; it < 4; ++it) {
                    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
                    if (nux_eval1_1(t, bs, P, D) < 0 || D[q] == 0.0)
                        break;
                    const double next = std::fmin(std::fmax(t - (P[q] - k) / D[q], ka), kb);
                    if (next == t)
                        break;
                    t = next;
                }
                if (t > lo && t < hi)
                    cuts.push_back(t);
            }
            // A crossing on the knot between two spans (or two splines) is
            // neither span's root: a hole's loop crossing a knot line of
            // the surface at its widest went wholly to one side, and the
            // face's integrals came out 2 % of the ball over.
            if (kb > lo && kb < hi) {
                double P[4] = {0, 0, 0, 0};
                const double near = 1e-12 * (1.0 + std::fabs(k));
                if (nux_eval1_0(kb, bs, P) >= 0 && std::fabs(P[q] - k) <= near &&
                    std::none_of(cuts.begin(), cuts.end(), [&](double c) { return std::fabs(c - kb) <= NUX_tol_knot; }))
                    cuts.push_back(kb);
            }
        }
        bs->node = saved;
    });
}

// The part of a closed chain on one side of the line where coordinate q is
// k (side > 0: not below it). What leaves the side is replaced by the
// stretch of the line between the exit and the next entry; the chain stays
// closed and winds round every point of that side as the original did, so
// a fan over it integrates over the part of the region on that side.
std::vector<RegionPiece> region_clip(const std::vector<RegionPiece> &in, int q, double k, double side)
{
    const double tiny = 1e-13 * (1.0 + std::fabs(k));
    std::vector<RegionPiece> kept;
    std::vector<double> cuts;
    for (const RegionPiece &p : in) {
        cuts.clear();
        region_piece_cuts(p, q, k, cuts);
        std::sort(cuts.begin(), cuts.end());
        if (p.t1 < p.t0)
            std::reverse(cuts.begin(), cuts.end());
        cuts.insert(cuts.begin(), p.t0);
        cuts.push_back(p.t1);
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const double ta = cuts[i], tb = cuts[i + 1];
            if (ta == tb)
                continue;
            double M[2];
            if (!region_piece_pt(p, 0.5 * (ta + tb), M) || side * (M[q] - k) < -tiny)
                continue;
            RegionPiece sub;
            if (region_sub_piece(p, ta, tb, &sub))
                kept.push_back(sub);
        }
    }
    std::vector<RegionPiece> out;
    auto apart = [&](const double *a, const double *b) {
        return std::fabs(a[0] - b[0]) > tiny || std::fabs(a[1] - b[1]) > tiny;
    };
    for (const RegionPiece &p : kept) {
        if (!out.empty() && apart(out.back().b, p.a))
            out.push_back(region_line_piece(out.back().b, p.a));
        out.push_back(p);
    }
    if (!out.empty() && apart(out.back().b, out.front().a))
        out.push_back(region_line_piece(out.back().b, out.front().a));
    return out;
}

// Widens box (umin, vmin, umax, vmax) to hold the piece: its ends, and the
// control points of the splines it runs over, whose hull holds the curve.
void region_piece_box(const RegionPiece &p, double *box)
{
    auto add = [&](const double *X) {
        box[0] = std::fmin(box[0], X[0]);
        box[1] = std::fmin(box[1], X[1]);
        box[2] = std::fmax(box[2], X[0]);
        box[3] = std::fmax(box[3], X[1]);
    };
    add(p.a);
    add(p.b);
    if (!p.crv)
        return;
    const double lo = std::fmin(p.t0, p.t1), hi = std::fmax(p.t0, p.t1);
    region_each_bs(p.crv, [&](NUX_SPLINE *bs) {
        if (bs->dim < 2 || !bs->node0 || !bs->noden || *bs->noden->t <= lo || *bs->node0->t >= hi)
            return;
        for (const NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next) {
            double P[3];
            region_plain(bs, n->Pw, P);
            add(P);
        }
    });
}

// The distinct knots of the surface in one direction strictly inside
// (a, b), between a and b.
std::vector<double> region_srf_cuts(NUX_SURFACE *s, bool in_u, double a, double b)
{
    std::vector<double> out{a};
    const double tol = NUX_tol_knot;
    const double *last = in_u ? s->noden->u : s->noden->v;
    const double *prev = nullptr;
    for (NUX_SNODE *p = s->node0; p; p = in_u ? p->unext : p->vnext) {
        const double *k = in_u ? p->u : p->v;
        if (k != prev) {
            prev = k;
            if (*k > a + tol && *k < b - tol && *k > out.back())
                out.push_back(*k);
        }
        if (k == last)
            break;
    }
    out.push_back(b);
    return out;
}

// Walks the polygons of the face's coarse tessellation: rect(box, share)
// for axis-aligned rectangles, edge(curve, t0, t1, O, share) for each edge
// (a curve piece) of any other polygon fanned from O, share being the
// piece's fraction of the caller's tolerance. A polygon across the
// surface's knot lines is cut along them first: the integrand is not
// smooth there, and a fan cell across one converges slowly while its
// Romberg table agrees with itself long before. 0; 1 when the face has no
// tessellation or a polygon is left open (the sums stand as far as they
// got); 2 when a piece gave 2.
template <class Rect, class Edge>
int region_poly_walk(NUX_FACE *face, NUX_SURFACE *s, Rect rect, Edge edge)
{
    double d[4];
    if (nux_domain(s, d) < 0 || !s->node0 || !s->noden)
        return 1;
    const double D = (d[2] - d[0]) * (d[3] - d[1]) + 1e-6;
    nux_tss_face_iter it;
    nux_tss_face_iter_init(&it, face);
    if (!it.mesh) {
        nux_tss_face_iter_done(&it);
        return 1;
    }
    int status = 0;
    bool open = false;
    auto fan = [&](const RegionPiece &p, const double *O, double part) {
        if (p.crv)
            return edge(p.crv, p.t0, p.t1, O, part);
        NUX_CURVE *line = nux_crv_line_t2pt(0.0, 1.0, p.a, p.b, 2);
        if (!line)
            return 0;
        const int st = edge(line, 0.0, 1.0, O, part);
        void *q = line;
        nux_delete(&q);
        return st;
    };
    // A closed chain of pieces, box its corners' box: fanned whole, or cut
    // along the knot lines it crosses and fanned bispan by bispan.
    auto fan_chain = [&](const std::vector<RegionPiece> &chain, double *box, int ne) {
        // A curved edge may bulge past the polygon's corners and over a
        // knot line the corners do not reach.
        for (const RegionPiece &p : chain)
            region_piece_box(p, box);
        const double share = (box[2] - box[0]) * (box[3] - box[1]) / D;
        const std::vector<double> ku = region_srf_cuts(s, true, box[0], box[2]);
        const std::vector<double> kv = region_srf_cuts(s, false, box[1], box[3]);
        if (ku.size() == 2 && kv.size() == 2) {
            const double O[2] = {0.5 * (box[0] + box[2]), 0.5 * (box[1] + box[3])};
            const double part = share / (ne + 1);
            for (const RegionPiece &p : chain)
                if (status != 2 && fan(p, O, part) == 2)
                    status = 2;
            return;
        }
        // Bispan by bispan: the chain cut to each cell of the knot grid,
        // fanned from the cell's centre.
        for (size_t i = 0; i + 1 < ku.size() && status != 2; ++i) {
            std::vector<RegionPiece> cu = chain;
            if (i > 0)
                cu = region_clip(cu, 0, ku[i], 1.0);
            if (i + 2 < ku.size())
                cu = region_clip(cu, 0, ku[i + 1], -1.0);
            for (size_t j = 0; j + 1 < kv.size() && status != 2 && !cu.empty(); ++j) {
                std::vector<RegionPiece> cell = cu;
                if (j > 0)
                    cell = region_clip(cell, 1, kv[j], 1.0);
                if (j + 2 < kv.size())
                    cell = region_clip(cell, 1, kv[j + 1], -1.0);
                if (cell.empty())
                    continue;
                const double O[2] = {0.5 * (ku[i] + ku[i + 1]), 0.5 * (kv[j] + kv[j + 1])};
                const double part = (ku[i + 1] - ku[i]) * (kv[j + 1] - kv[j]) / D / (cell.size() + 1);
                for (const RegionPiece &p : cell)
                    if (status != 2 && fan(p, O, part) == 2)
                        status = 2;
            }
        }
    };
    int walked = 0;
    std::vector<RegionPiece> chain;
    while (status != 2 && nux_tss_face_iter_next(&it)) {
        const int ne = nux_tss_poly_get_num_edge(it.polygon);
        if (ne < 1)
            continue;
        ++walked;
        double box[4];
        nux_tss_poly_uv_rect(it.polygon, box);
        if (it.is_rect) {
            if (rect(box, (box[2] - box[0]) * (box[3] - box[1]) / D) == 2)
                status = 2;
            continue;
        }
        // The tessellation leaves out edges that collapse in space (a pole's
        // side): the fan needs a closed loop, so such gaps get straight lines.
        // Any other gap leaves the polygon open: its value cannot be trusted.
        chain.clear();
        auto gap = [&](const double *a, const double *b) {
            if (std::fabs(a[0] - b[0]) <= NUX_tol_knot && std::fabs(a[1] - b[1]) <= NUX_tol_knot)
                return;
            double Sa[4], Sb[4];
            if (nux_eval_srf_0(a[0], a[1], s, Sa) < 0 || nux_eval_srf_0(b[0], b[1], s, Sb) < 0 ||
                std::hypot(Sa[0] - Sb[0], Sa[1] - Sb[1], Sa[2] - Sb[2]) > NUX_tol_dist) {
                open = true;
                return;
            }
            chain.push_back(region_line_piece(a, b));
        };
        double first[2] = {0, 0}, last[2] = {0, 0};
        bool any = false;
        nux_tss_poly_iter pit;
        nux_tss_poly_iter_init(&pit, it.polygon);
        while (nux_tss_poly_iter_next_edge(&pit)) {
            const double *a = pit.edge->end[0].uv, *b = pit.edge->end[1].uv;
            if (!any) {
                first[0] = a[0], first[1] = a[1];
                any = true;
            } else {
                gap(last, a);
            }
            last[0] = b[0], last[1] = b[1];
            if (!pit.curve)
                continue;
            RegionPiece p{pit.curve, pit.t0, pit.t1, {a[0], a[1]}, {b[0], b[1]}};
            if (pit.curve == pit.line) {
                const NUX_CNODE *n0 = pit.line->bs0->node0;
                p = region_line_piece(n0->Pw, n0->next->Pw);
            }
            chain.push_back(p);
        }
        nux_tss_poly_iter_done(&pit);
        if (any)
            gap(last, first);
        fan_chain(chain, box, ne);
    }
    // A loop of one closed edge (an intersection curve inside a face) gives
    // a polygon without edges: the face's own loops are fanned instead.
    if (status == 0 && walked == 0 && face->ob) {
        for (NUX_BOUNDARY *b = face->ob; b && status != 2;) {
            chain.clear();
            int ne = 0;
            double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (NUX_TEDGE *te = b->te0; te;) {
                double dom[2], a[4], e[4];
                if (!te->pedge || nux_domain(te->pedge, dom) != 0 || nux_eval1_0(dom[0], te->pedge, a) < 0 ||
                    nux_eval1_0(dom[1], te->pedge, e) < 0) {
                    open = true;
                    break;
                }
                chain.push_back(RegionPiece{te->pedge, dom[0], dom[1], {a[0], a[1]}, {e[0], e[1]}});
                for (const double *X : {a, e}) {
                    box[0] = std::fmin(box[0], X[0]), box[1] = std::fmin(box[1], X[1]);
                    box[2] = std::fmax(box[2], X[0]), box[3] = std::fmax(box[3], X[1]);
                }
                ++ne;
                te = te->next == b->te0 ? nullptr : te->next;
            }
            if (!open && ne > 0)
                fan_chain(chain, box, ne);
            b = b->next == face->ob ? nullptr : b->next;
        }
    }
    nux_tss_face_iter_done(&it);
    return status == 0 && open ? 1 : status;
}

int region_face_polys(NUX_FACE *face, NUX_SURFACE *s, nux_integ_fn_t f, void *data, double abstol, double reltol,
                      double *value, double *err)
{
    return region_poly_walk(
        face, s,
        [&](const double *box, double share) {
            double v = 0.0, e = 0.0;
            const int st = nux_intgr_srf_rect(s, box, f, data, abstol * share, reltol, &v, &e);
            *value += v;
            *err += std::fabs(e);
            return st;
        },
        [&](void *crv, double t0, double t1, const double *O, double share) {
            return region_poly_edge(crv, t0, t1, [&](NUX_SPLINE *bs, double a, double b, double sign, double part) {
                RegionFan r{{O[0], O[1]}, bs, f, nullptr, data, 1, 0.5 * (a + b)};
                const double lo[2] = {a, 0.0}, hi[2] = {b, 1.0};
                double v = 0.0, e = 0.0;
                const int st =
                    nux_integ_fn3(region_fan_val, &r, lo, hi, 2, abstol * share * part, reltol, 20, &v, &e);
                *value += sign * v;
                *err += std::fabs(e);
                return st;
            });
        });
}

int region_face_vpolys(NUX_FACE *face, NUX_SURFACE *s, nux_vinteg_fn f, void *data, const double *abstol,
                       const double *reltol, double *value, double *err, int n)
{
    double *buf = nux_al_dbl(3 * n), *tol = buf, *v = buf + n, *e = buf + 2 * n;
    auto add = [&](double sign) {
        for (int k = 0; k < n; ++k) {
            value[k] += sign * v[k];
            err[k] += std::fabs(e[k]);
        }
    };
    const int st = region_poly_walk(
        face, s,
        [&](const double *box, double share) {
            for (int k = 0; k < n; ++k)
                tol[k] = abstol[k] * share;
            const int r = nux_vintgr_srf_rect(s, box, f, data, tol, reltol, v, e, n);
            add(1.0);
            return r;
        },
        [&](void *crv, double t0, double t1, const double *O, double share) {
            return region_poly_edge(crv, t0, t1, [&](NUX_SPLINE *bs, double a, double b, double sign, double part) {
                RegionFan r{{O[0], O[1]}, bs, nullptr, f, data, n, 0.5 * (a + b)};
                const double lo[2] = {a, 0.0}, hi[2] = {b, 1.0};
                for (int k = 0; k < n; ++k)
                    tol[k] = abstol[k] * share * part;
                const int rs = nux_vsum_Romberg3(region_fan_vval, &r, lo, hi, 2, n, tol, reltol, 20, v, e);
                add(sign);
                return rs;
            });
        });
    nux_dal_dbl(&buf, 3 * n);
    return st;
}

NUX_SPLINE *region_pedge_bs(NUX_TEDGE *te)
{
    return region_first_bs(te->pedge);
}

template <class F> void region_each_te(NUX_BOUNDARY *bnd, F f)
{
    NUX_TEDGE *te = bnd->te0;
    while (te) {
        f(te);
        te = te->next;
        if (te == bnd->te0)
            break;
    }
}

int region_count_te(NUX_BOUNDARY *bnd)
{
    int n = 0;
    region_each_te(bnd, [&](NUX_TEDGE *) { ++n; });
    return n;
}

int region_bnd_spans(NUX_BOUNDARY *bnd)
{
    int n = 0;
    region_each_te(
        bnd, [&](NUX_TEDGE *te) { region_each_bs(te->pedge, [&](NUX_SPLINE *bs) { n += region_bs_spans(bs); }); });
    return n;
}

NUX_SURFACE *region_face_srf(NUX_FACE *face)
{
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return nullptr;
    return static_cast<NUX_SURFACE *>(face->srf);
}

// A face whose parameters span less than 1 (a ball's are lengths at its
// radius) is integrated as a copy with them scaled by a power of two to
// span 1 to 2, as its mesh is: the walk's cuts and joins compare
// parameters with the knot tolerance and other lengths for parameters of
// that order: a disc of radius 9e-6 on a plane came out 1.5 % small
// reporting success, and balls of 1e-5 cut beside their centres up to
// 1.4 % off. The integrand sees the face's own surface and (u, v), its
// value scaled back by the factor's square; powers of two keep both
// exact.
struct RegionScaled {
    NUX_FACE *copy = nullptr;
    double back = 1.0, back2 = 1.0;
    nux_integ_fn_t f = nullptr;
    nux_vinteg_fn vf = nullptr;
    void *data = nullptr;
    int n = 0;

    ~RegionScaled()
    {
        if (copy) {
            void *c = copy;
            nux_delete(&c);
        }
    }
};

// The copy's factor, or 1 (and no copy) for a face taken as it is.
double region_scaled_copy(NUX_FACE *face, RegionScaled &r)
{
    if (nux_tss_face_uv_scale(face, 0) == 1.0)
        return 1.0;
    r.copy = nux_face_copy(face, 1);
    const double q = r.copy ? nux_tss_face_uv_scale(r.copy, 1) : 1.0;
    if (q == 1.0)
        return 1.0;
    r.back = 1.0 / q;
    r.back2 = r.back * r.back;
    return q;
}

double region_scaled_fn(const double *uv, void *data)
{
    const RegionScaled *r = static_cast<const RegionScaled *>(data);
    const double x[2] = {uv[0] * r->back, uv[1] * r->back};
    return r->f(x, r->data) * r->back2;
}

int region_scaled_vfn(const double *uv, void *data, double *out)
{
    const RegionScaled *r = static_cast<const RegionScaled *>(data);
    const double x[2] = {uv[0] * r->back, uv[1] * r->back};
    const int st = r->vf(x, r->data, out);
    for (int k = 0; k < r->n; ++k)
        out[k] *= r->back2;
    return st;
}

} // namespace

extern "C" {

double nux_area_crv_integrand(double t, void *data)
{
    const auto *d = static_cast<const NUX_AREA_CRV_DATA *>(data);
    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
    if (nux_eval1_1(t, d->bs, P, D) < 0)
        return 0.0;
    for (int k = 0; k < 3; ++k)
        P[k] -= d->C[k];
    return region_wedge(P, D, d->bs->dim, d->N);
}

int nux_signed_area_crv(void *crv, const double *N, double tol, double *area, int *count)
{
    int dummy = 0;
    if (!count)
        count = &dummy;
    *count = 0;
    if (area)
        *area = 0.0;
    if (!area)
        return -1;
    NUX_SPLINE *b0 = region_first_bs(crv);
    if (!b0)
        return -1;
    // About the centre of the curve's own box.
    double C[3];
    region_crv_centre(crv, C);
    bool ok = false;
    const double a2 = region_crv_area2(crv, N, tol, C, count, &ok);
    if (!ok)
        return -1;
    *area = 0.5 * a2;
    return 0;
}

int nux_area_crv(void *crv, const double *N, double tol, double *area, int *count)
{
    const int s = nux_signed_area_crv(crv, N, tol, area, count);
    if (area)
        *area = std::fabs(*area);
    return s;
}

int nux_area_bs(NUX_SPLINE *bs, const double *N, double tol, double *area, int *count)
{
    if (bs && nux_id_object(bs) != NUX_SPLINE_ID) {
        if (area)
            *area = 0.0;
        return -1;
    }
    return nux_area_crv(bs, N, tol, area, count);
}

int nux_area_crvl(NUX_CRVS_LIST *list, const double *N, double tol, double *area, int *count)
{
    int dummy = 0;
    if (!count)
        count = &dummy;
    *count = 0;
    if (!area)
        return -1;
    *area = 0.0;
    if (!list || !list->crvs0 || list->n < 1)
        return -1;
    NUX_SPLINE *b0 = region_first_bs(list->crvs0->crv);
    if (!b0 || !b0->node0 || !b0->node0->Pw)
        return -1;
    double C[3];
    region_plain(b0, b0->node0->Pw, C);
    const double ctol = tol / list->n;
    double sum = 0.0, prev_end[3] = {0, 0, 0};
    bool first = true;
    for (NUX_CRVS *l = list->crvs0; l; l = l->next) {
        NUX_SPLINE *fb = region_first_bs(l->crv);
        if (!fb)
            continue;
        NUX_SPLINE *lb = nux_id_object(l->crv) == NUX_CURVE_ID && fb->prev ? fb->prev : fb;
        double A[3], B[3], E[3];
        region_bs_ends(fb, A, E);
        region_bs_ends(lb, E, B);
        // A curve running the other way round flips what came before.
        if (!first && !nux_q_dist(A, prev_end, NUX_tol_dist, fb->dim))
            sum = -sum;
        bool ok = false;
        sum += region_crv_area2(l->crv, N, ctol, C, count, &ok);
        for (int k = 0; k < 3; ++k)
            prev_end[k] = B[k];
        first = false;
        if (l->next == list->crvs0)
            break;
    }
    *area = std::fabs(0.5 * sum);
    return 0;
}

double nux_area_srf_fn(const double *uv, void *srfref)
{
    NUX_SURFACE *srf = srfref ? *static_cast<NUX_SURFACE **>(srfref) : nullptr;
    double S[3], Su[3], Sv[3];
    if (!srf || nux_eval_srf_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
        return 0.0;
    const double n[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

double nux_vol_srf_fn(const double *uv, void *data)
{
    const auto *d = static_cast<const NUX_VOL_SRF_DATA *>(data);
    double S[3], Su[3], Sv[3];
    if (!d || !d->srf || nux_eval_srf_1(uv[0], uv[1], d->srf, S, Su, Sv) < 0)
        return 0.0;
    const double n[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
    return (S[0] - d->O[0]) * n[0] + (S[1] - d->O[1]) * n[1] + (S[2] - d->O[2]) * n[2];
}

int nux_mp_stdmmt_vol_fn(const double *uv, void *data, double *out)
{
    const auto *d = static_cast<const NUX_VOL_SRF_DATA *>(data);
    double S[3], Su[3], Sv[3];
    if (!d || !d->srf || nux_eval_srf_1(uv[0], uv[1], d->srf, S, Su, Sv) < 0) {
        for (int k = 0; k < 10; ++k)
            out[k] = 0.0;
        return -1;
    }
    const double n[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
    const double q[3] = {S[0] - d->O[0], S[1] - d->O[1], S[2] - d->O[2]};
    const double w = q[0] * n[0] + q[1] * n[1] + q[2] * n[2];
    out[0] = w;
    out[1] = w * q[0];
    out[2] = w * q[1];
    out[3] = w * q[2];
    out[4] = w * q[0] * q[0];
    out[5] = w * q[1] * q[1];
    out[6] = w * q[2] * q[2];
    out[7] = w * q[1] * q[2];
    out[8] = w * q[0] * q[2];
    out[9] = w * q[0] * q[1];
    return 0;
}

int nux_area_srf(NUX_SURFACE *srf, double tol, double *area)
{
    if (area)
        *area = 0.0;
    if (!srf || !area)
        return 1;
    NUX_SURFACE *ref = srf;
    return nux_intgr_srf(srf, nux_area_srf_fn, &ref, tol, area);
}

int nux_vol_srfs(NUX_SURFACE *srf, const double *O, double tol, double *value)
{
    if (value)
        *value = 0.0;
    if (!srf || !O || !value)
        return 1;
    NUX_VOL_SRF_DATA d{srf, {O[0], O[1], O[2]}};
    return nux_intgr_srf(srf, nux_vol_srf_fn, &d, tol, value);
}

int nux_integ_fan_bs(NUX_SPLINE *bs, const double *O, nux_integ_fn_t f, void *data, double abstol, double reltol,
                     double *value, double *err)
{
    if (!value || !err)
        return 1;
    *value = *err = 0.0;
    if (!bs || !O || !f || bs->dim < 2 || !bs->node0)
        return 1;
    const int s = region_fan_scalar(bs, O, f, data, abstol, reltol, value, err, nullptr);
    return s == 2 ? 2 : nux_integ_not_converged(*value, *err, abstol * region_bs_spans(bs), reltol);
}

int nux_vinteg_fan_bs(NUX_SPLINE *bs, const double *O, nux_vinteg_fn f, void *data, const double *abstol,
                      const double *reltol, double *value, double *err, int n)
{
    if (!value || !err || n < 1)
        return 1;
    for (int k = 0; k < n; ++k)
        value[k] = err[k] = 0.0;
    if (!bs || !O || !f || !abstol || !reltol || bs->dim < 2 || !bs->node0)
        return 1;
    const int s = region_fan_vector(bs, O, f, data, abstol, reltol, value, err, n, nullptr);
    if (s == 2)
        return 2;
    double *at = nux_al_dbl(n);
    const int spans = region_bs_spans(bs);
    for (int k = 0; k < n; ++k)
        at[k] = abstol[k] * spans;
    const int r = nux_vinteg_bad_tol(value, err, at, reltol, n);
    nux_dal_dbl(&at, n);
    return r;
}

int nux_q_bnd_rect(NUX_BOUNDARY *bnd, double *box)
{
    if (!bnd || !bnd->te0 || region_count_te(bnd) != 4)
        return 0;
    // The box of the four edges' end points.
    double P[4][2][2];
    bool tol = false;
    int e = 0;
    bool bad = false;
    region_each_te(bnd, [&](NUX_TEDGE *te) {
        NUX_SPLINE *fb = region_pedge_bs(te);
        if (!fb || fb->m != 1 || fb->n != 1 || fb->dim < 2 || !fb->node0) {
            bad = true;
            return;
        }
        NUX_SPLINE *lb = nux_id_object(te->pedge) == NUX_CURVE_ID && fb->prev ? fb->prev : fb;
        double A[3], B[3], X[3];
        region_bs_ends(fb, A, X);
        region_bs_ends(lb, X, B);
        P[e][0][0] = A[0];
        P[e][0][1] = A[1];
        P[e][1][0] = B[0];
        P[e][1][1] = B[1];
        if (te->pe_tol != 0.0)
            tol = true;
        ++e;
    });
    if (bad)
        return 0;
    double b[4] = {P[0][0][0], P[0][0][1], P[0][0][0], P[0][0][1]};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) {
            b[0] = std::fmin(b[0], P[i][j][0]);
            b[1] = std::fmin(b[1], P[i][j][1]);
            b[2] = std::fmax(b[2], P[i][j][0]);
            b[3] = std::fmax(b[3], P[i][j][1]);
        }
    const double du = 100 * NUX_tol_mach * (std::fabs(b[0]) + std::fabs(b[2]));
    const double dv = 100 * NUX_tol_mach * (std::fabs(b[1]) + std::fabs(b[3]));
    const double corner[4][2] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
    auto at = [&](const double *Q, int k) {
        return std::fabs(Q[0] - corner[k][0]) < du && std::fabs(Q[1] - corner[k][1]) < dv;
    };
    bool matched[4] = {false, false, false, false}, fwd = false, rev = false;
    for (int i = 0; i < 4; ++i) {
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) {
            if (matched[k])
                continue;
            if (at(P[i][0], k) && at(P[i][1], (k + 1) % 4))
                fwd = found = matched[k] = true;
            else if (at(P[i][0], (k + 1) % 4) && at(P[i][1], k))
                rev = found = matched[k] = true;
        }
        if (!found)
            return 0;
    }
    if (fwd == rev || !(b[2] > b[0]) || !(b[3] > b[1]))
        return 0;
    if (box)
        for (int k = 0; k < 4; ++k)
            box[k] = b[k];
    const int r = fwd ? 1 : -1;
    return tol ? 2 * r : r;
}

int nux_integ_bnd_rgn(NUX_BOUNDARY *bnd, nux_integ_fn_t f, void *data, NUX_SURFACE **srf, double abstol, double reltol,
                      double *value, double *err)
{
    if (!value || !err)
        return 1;
    *value = *err = 0.0;
    NUX_SURFACE *s = bnd ? region_face_srf(bnd->owner) : nullptr;
    if (srf)
        *srf = s;
    if (!bnd || !f || !s || !bnd->te0)
        return 1;
    double box[4];
    const int rect = nux_q_bnd_rect(bnd, box);
    if (rect) {
        const int st = nux_intgr_srf_rect(s, box, f, data, abstol, reltol, value, err);
        if (rect < 0)
            *value = -*value;
        if (st == 2)
            return 2;
        return nux_integ_not_converged(*value, *err, abstol, reltol);
    }
    NUX_SPLINE *fb = region_pedge_bs(bnd->te0);
    if (!fb || !fb->node0)
        return 1;
    double Ostart[3], X[3];
    region_bs_ends(fb, Ostart, X);
    const int spans = region_bnd_spans(bnd);
    const double share = spans > 0 ? abstol / spans : abstol;
    int poll = 1, status = 0;
    region_each_te(bnd, [&](NUX_TEDGE *te) {
        if (status == 2)
            return;
        region_each_bs(te->pedge, [&](NUX_SPLINE *bs) {
            if (status == 2 || bs->dim < 2)
                return;
            if (region_fan_scalar(bs, Ostart, f, data, share, reltol, value, err, &poll) == 2)
                status = 2;
        });
    });
    if (status == 2)
        return 2;
    return nux_integ_not_converged(*value, *err, abstol, reltol);
}

int nux_vintgr_bndry_rgn(NUX_BOUNDARY *bnd, nux_vinteg_fn f, void *data, NUX_SURFACE **srf, const double *abstol,
                         const double *reltol, double *value, double *err, int n)
{
    if (!value || !err || n < 1)
        return 1;
    for (int k = 0; k < n; ++k)
        value[k] = err[k] = 0.0;
    NUX_SURFACE *s = bnd ? region_face_srf(bnd->owner) : nullptr;
    if (srf)
        *srf = s;
    if (!bnd || !f || !s || !bnd->te0 || !abstol || !reltol)
        return 1;
    double box[4];
    const int rect = nux_q_bnd_rect(bnd, box);
    if (rect) {
        const int st = nux_vintgr_srf_rect(s, box, f, data, abstol, reltol, value, err, n);
        if (rect < 0)
            for (int k = 0; k < n; ++k)
                value[k] = -value[k];
        if (st == 2)
            return 2;
        return nux_vinteg_bad_tol(value, err, abstol, reltol, n);
    }
    NUX_SPLINE *fb = region_pedge_bs(bnd->te0);
    if (!fb || !fb->node0)
        return 1;
    double O[3], X[3];
    region_bs_ends(fb, O, X);
    const int spans = region_bnd_spans(bnd);
    double *share = nux_al_dbl(n);
    for (int k = 0; k < n; ++k)
        share[k] = spans > 0 ? abstol[k] / spans : abstol[k];
    int poll = 1, status = 0;
    region_each_te(bnd, [&](NUX_TEDGE *te) {
        if (status == 2)
            return;
        region_each_bs(te->pedge, [&](NUX_SPLINE *bs) {
            if (status == 2 || bs->dim < 2)
                return;
            if (region_fan_vector(bs, O, f, data, share, reltol, value, err, n, &poll) == 2)
                status = 2;
        });
    });
    nux_dal_dbl(&share, n);
    if (status == 2)
        return 2;
    return nux_vinteg_bad_tol(value, err, abstol, reltol, n);
}

int nux_integ_face(NUX_FACE *face, nux_integ_fn_t f, void *data, NUX_SURFACE **srf, double abstol, double reltol,
                   int flip, double *value, double *err)
{
    if (!value || !err)
        return 1;
    *value = *err = 0.0;
    NUX_SURFACE *s = region_face_srf(face);
    if (srf)
        *srf = s;
    if (!s || !f)
        return 1;
    RegionScaled sc;
    if (region_scaled_copy(face, sc) != 1.0) {
        sc.f = f;
        sc.data = data;
        return nux_integ_face(sc.copy, region_scaled_fn, &sc, nullptr, abstol, reltol, flip, value, err);
    }
    int nb = 0;
    bool all_rect = true;
    for (NUX_BOUNDARY *b = face->ob; b; b = b->next) {
        ++nb;
        if (!nux_q_bnd_rect(b, nullptr))
            all_rect = false;
        if (b->next == face->ob)
            break;
    }
    if (!(s->nu == 1 && s->nv == 1) && !all_rect) {
        // A fan over the boundary of a larger surface would cross its knot
        // lines: cover the trimmed domain with tessellation polygons.
        // An unsettled or open walk still hands back its value: it faces
        // as the face does.
        const int st = region_face_polys(face, s, f, data, abstol, reltol, value, err);
        if (st) {
            if (flip && face->flipnorm)
                *value = -*value;
            return st;
        }
    } else if (nb == 0) {
        // No boundary: the whole parameter rectangle.
        double d[4];
        if (nux_domain(s, d) < 0)
            return 1;
        const int st = nux_intgr_srf_rect(s, d, f, data, abstol, reltol, value, err);
        if (st == 2)
            return 2;
    } else {
        const double share = abstol / nb;
        for (NUX_BOUNDARY *b = face->ob; b; b = b->next) {
            double v = 0.0, e = 0.0;
            const int st = nux_integ_bnd_rgn(b, f, data, nullptr, share, reltol, &v, &e);
            *value += v;
            *err += e;
            if (st == 2)
                return 2;
            if (b->next == face->ob)
                break;
        }
    }
    if (flip && face->flipnorm)
        *value = -*value;
    return nux_integ_not_converged(*value, *err, abstol, reltol);
}

int nux_vintgr_face(NUX_FACE *face, nux_vinteg_fn f, void *data, NUX_SURFACE **srf, const double *abstol,
                    const double *reltol, int flip, double *value, double *err, int n)
{
    if (!value || !err || n < 1)
        return 1;
    for (int k = 0; k < n; ++k)
        value[k] = err[k] = 0.0;
    NUX_SURFACE *s = region_face_srf(face);
    if (srf)
        *srf = s;
    if (!s || !f || !abstol || !reltol)
        return 1;
    RegionScaled sc;
    if (region_scaled_copy(face, sc) != 1.0) {
        sc.vf = f;
        sc.data = data;
        sc.n = n;
        return nux_vintgr_face(sc.copy, region_scaled_vfn, &sc, nullptr, abstol, reltol, flip, value, err, n);
    }
    int nb = 0;
    bool all_rect = true;
    for (NUX_BOUNDARY *b = face->ob; b; b = b->next) {
        ++nb;
        if (!nux_q_bnd_rect(b, nullptr))
            all_rect = false;
        if (b->next == face->ob)
            break;
    }
    double *buf = nux_al_dbl(3 * n), *share = buf, *v = buf + n, *e = buf + 2 * n;
    int result = 0;
    if (!(s->nu == 1 && s->nv == 1) && !all_rect) {
        result = region_face_vpolys(face, s, f, data, abstol, reltol, value, err, n);
    } else if (nb == 0) {
        double d[4];
        if (nux_domain(s, d) < 0 || nux_vintgr_srf_rect(s, d, f, data, abstol, reltol, value, err, n) == 2)
            result = 2;
    } else {
        for (int k = 0; k < n; ++k)
            share[k] = abstol[k] / nb;
        for (NUX_BOUNDARY *b = face->ob; b; b = b->next) {
            const int st = nux_vintgr_bndry_rgn(b, f, data, nullptr, share, reltol, v, e, n);
            for (int k = 0; k < n; ++k) {
                value[k] += v[k];
                err[k] += std::fabs(e[k]);
            }
            if (st == 2) {
                result = 2;
                break;
            }
            if (b->next == face->ob)
                break;
        }
    }
    nux_dal_dbl(&buf, 3 * n);
    if (flip && face->flipnorm)
        for (int k = 0; k < n; ++k)
            value[k] = -value[k];
    if (result)
        return result; // 1: no tessellation, an open polygon or an unsettled integral
    return nux_vinteg_bad_tol(value, err, abstol, reltol, n);
}

int nux_mp_area_fac(NUX_FACE *face, double abstol, double reltol, double *area, double *err)
{
    NUX_SURFACE *srf = nullptr;
    return nux_integ_face(face, nux_area_srf_fn, &srf, &srf, abstol, reltol, 0, area, err);
}

} // extern "C"
