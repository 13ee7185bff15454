// Paired curve lists: parameter-space curves pushed onto their surface, and
// 3D curves cut at the surface's edges, seams and poles and pulled back
// piece by piece.
#include "NurbsKernel/C/topomap/nux_crvpair.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

namespace {

int crvpair_fixes_on = 0;

// sin 2 degrees: the angle within which a point counts as on an edge's
// side and a curve as running along it.
const double crvpair_sin2 = 0.034899497;

void crvpair_delete(NUX_CURVE *c)
{
    if (c) {
        void *p = c;
        nux_delete(&p);
    }
}

void crvpair_delete_bs(NUX_SPLINE *bs)
{
    if (bs) {
        void *p = bs;
        nux_delete(&p);
    }
}

double crvpair_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double crvpair_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool crvpair_unit(double *a)
{
    const double n = std::sqrt(crvpair_dot(a, a));
    if (!(n > 1e-300))
        return false;
    a[0] /= n;
    a[1] /= n;
    a[2] /= n;
    return true;
}

// A curve point with its (u, v) and class.
struct CrvpairPt {
    double t;
    double uv[2];
    int cls;
};

struct CrvpairCtx {
    NUX_SURFACE *srf;
    NUX_CURVE *crv; // what is left of the curve
    double tol;
    double dom[4]; // umin, vmin, umax, vmax
    bool closed[2];
    int pole[2]; // bit 1 the min edge, bit 2 the max edge collapses
    double pole_pt[4][3];
    int npole;
};

const int crvpair_lo_bit[2] = {NUX_2CRVL_UMIN, NUX_2CRVL_VMIN};
const int crvpair_hi_bit[2] = {NUX_2CRVL_UMAX, NUX_2CRVL_VMAX};

int crvpair_dir_bits(int k) { return crvpair_lo_bit[k] | crvpair_hi_bit[k]; }

// Tests the edge of direction k (side 0 the min, 1 the max) for the curve
// point P with unit tangent T (may be zero): true when P does not lie
// beyond it; uv moves onto the edge. *along: T runs along the edge.
bool crvpair_edge_ok(const CrvpairCtx &c, const double *P, const double *T, double *uv, int k, int side,
                     bool *along)
{
    *along = false;
    uv[k] = c.dom[k + 2 * side];
    const int o = 1 - k;
    // The quadrant on the inside of the edge, pointing into the domain
    // along the other direction too.
    const bool kpos = side == 0;
    const bool opos = uv[o] < c.dom[o + 2] - NUX_tol_knot;
    const bool upos = k == 0 ? kpos : opos, vpos = k == 0 ? opos : kpos;
    const int quadrant = upos ? (vpos ? 1 : 4) : (vpos ? 2 : 3);
    double S[3], Su[3], Sv[3], N[3];
    if (nux_eval2_1normal(uv[0], uv[1], c.srf, quadrant, S, Su, Sv, N) < 0)
        return false;
    const double *E = k == 0 ? Sv : Su;     // along the edge
    const double *In = k == 0 ? Su : Sv;    // across it
    double nout[3] = {N[1] * E[2] - N[2] * E[1], N[2] * E[0] - N[0] * E[2], N[0] * E[1] - N[1] * E[0]};
    const double D[3] = {P[0] - S[0], P[1] - S[1], P[2] - S[2]};
    if (!crvpair_unit(nout))
        return true; // a collapsed edge has no side to lie beyond
    const double in_sign = side == 0 ? 1.0 : -1.0;
    if (in_sign * crvpair_dot(nout, In) > 0.0)
        for (double &x : nout)
            x = -x;
    const double lim = std::fmax(c.tol, std::sqrt(crvpair_dot(D, D)) * crvpair_sin2);
    if (crvpair_dot(D, nout) > lim)
        return false;
    *along = crvpair_dot(T, T) > 0.0 && std::fabs(crvpair_dot(T, nout)) <= crvpair_sin2;
    return true;
}

// The class of the curve at t; uv gets the surface's closest (u, v).
int crvpair_classify(const CrvpairCtx &c, double t, double *uv)
{
    double P[3], T[3];
    if (nux_eval1_1(t, c.crv, P, T) < 0)
        return NUX_2CRVL_EVAL_FAILED;
    if (!crvpair_unit(T))
        T[0] = T[1] = T[2] = 0.0;
    const int r = rma_clspt_srf(c.srf, P, 0, uv);
    if (r < 0)
        return NUX_2CRVL_EVAL_FAILED;
    const int pole = r >= 1 ? NUX_2CRVL_POLE : 0;
    int bits = 0;
    for (int k = 0; k < 2; ++k) {
        int b = 0;
        if (std::fabs(uv[k] - c.dom[k]) <= NUX_tol_knot)
            b |= crvpair_lo_bit[k];
        if (std::fabs(uv[k] - c.dom[k + 2]) <= NUX_tol_knot)
            b |= crvpair_hi_bit[k];
        if (b && c.closed[k])
            b = crvpair_dir_bits(k);
        bits |= b;
    }
    if (!bits)
        return pole;
    const bool on_u = (bits & crvpair_dir_bits(0)) != 0, on_v = (bits & crvpair_dir_bits(1)) != 0;
    // Edges to test, as (direction, side) pairs; corners test two at once.
    int edges[4][2], ne = 0;
    const bool corners = bits == 15;
    const bool test_u = (bits & 5) == 5 || (pole && on_v);
    const bool test_v = (bits & 10) == 10 || (pole && on_u);
    if (corners) {
        ne = 4;
    } else if (test_u || test_v) {
        for (int k = 0; k < 2; ++k)
            if (k == 0 ? test_u : test_v)
                for (int s = 0; s < 2; ++s) {
                    edges[ne][0] = k;
                    edges[ne++][1] = s;
                }
    } else {
        for (int k = 0; k < 2; ++k)
            for (int s = 0; s < 2; ++s)
                if (bits & (s ? crvpair_hi_bit[k] : crvpair_lo_bit[k])) {
                    edges[ne][0] = k;
                    edges[ne++][1] = s;
                }
    }
    const bool one_dir = on_u != on_v;
    for (int i = 0; i < ne; ++i) {
        bool along = false, ok;
        if (corners) {
            bool a2 = false;
            ok = crvpair_edge_ok(c, P, T, uv, 0, i & 1, &along) && crvpair_edge_ok(c, P, T, uv, 1, i >> 1, &a2);
        } else {
            ok = crvpair_edge_ok(c, P, T, uv, edges[i][0], edges[i][1], &along);
        }
        if (ok)
            return bits | pole | (along && one_dir ? NUX_2CRVL_ALONG : 0);
    }
    return NUX_2CRVL_BEYOND;
}

// A seam or pole crossing between (u, v) a and b, given a's class.
int crvpair_crossing(const CrvpairCtx &c, const double *a, const double *b, int cls)
{
    if (cls < 0)
        return 0;
    for (int k = 0; k < 2; ++k) {
        const int o = 1 - k;
        const double lo = c.dom[k], w = c.dom[k + 2] - c.dom[k];
        const double q1 = lo + 0.25 * w, q3 = lo + 0.75 * w;
        const int on = crvpair_dir_bits(k);
        if (c.closed[k] && (cls & on) != on && ((a[k] < q1 && b[k] > q3) || (b[k] < q1 && a[k] > q3)))
            return on;
        if (c.pole[k] && !(cls & on)) {
            const double g = (c.dom[o + 2] - c.dom[o]) / 4.0;
            if (!(g > 0.0))
                continue;
            const bool quarter = std::floor((a[o] - c.dom[o]) / g) != std::floor((b[o] - c.dom[o]) / g);
            if ((c.pole[k] & 1) && a[k] < q1 && b[k] < q1 && quarter)
                return NUX_2CRVL_POLE | crvpair_lo_bit[k];
            if ((c.pole[k] & 2) && a[k] > q3 && b[k] > q3 && quarter)
                return NUX_2CRVL_POLE | crvpair_hi_bit[k];
        }
    }
    return 0;
}

// Whether cur (reached from prev) leaves the run's class, or, inside,
// crosses a seam or pole; *x gets the crossing.
bool crvpair_changed(const CrvpairCtx &c, const CrvpairPt &prev, const CrvpairPt &cur, int run, int *x)
{
    *x = 0;
    if (run == 0 && cur.cls == 0)
        *x = crvpair_crossing(c, prev.uv, cur.uv, prev.cls);
    if (crvpair_fixes_on && run == 0 && cur.cls > 0 && !(cur.cls & NUX_2CRVL_POLE))
        *x = cur.cls;
    return cur.cls != run || *x;
}

// Marches from a to t = b in n steps until the class leaves run: true with
// the last point of the run's class in *last and the first other one in
// *next.
bool crvpair_march(const CrvpairCtx &c, const CrvpairPt &a, double b, int run, int n, CrvpairPt *last,
                   CrvpairPt *next, int *cross)
{
    CrvpairPt prev = a;
    for (int i = 1; i <= n; ++i) {
        CrvpairPt cur;
        cur.t = i == n ? b : a.t + (b - a.t) * i / n;
        cur.cls = crvpair_classify(c, cur.t, cur.uv);
        if (crvpair_changed(c, prev, cur, run, cross)) {
            *last = prev;
            *next = cur;
            return true;
        }
        prev = cur;
    }
    *last = prev;
    return false;
}

// The change between last and next found to the knot tolerance, so that
// nothing of the curve is lost between pieces; across a seam both points
// end up on it (their sides are chosen later).
void crvpair_bisect(const CrvpairCtx &c, CrvpairPt *last, CrvpairPt *next, int run, int *cross)
{
    for (int it = 0; it < 200 && next->t - last->t >= NUX_tol_knot; ++it) {
        CrvpairPt m;
        m.t = 0.5 * (last->t + next->t);
        m.cls = crvpair_classify(c, m.t, m.uv);
        if (m.cls == NUX_2CRVL_EVAL_FAILED)
            break;
        int x = 0;
        if (crvpair_changed(c, *last, m, run, &x)) {
            *next = m;
            *cross = x;
        } else {
            *last = m;
        }
    }
    if (*cross == 5 || *cross == 10) {
        const int k = *cross == 5 ? 0 : 1;
        const double lo = c.dom[k], hi = c.dom[k + 2];
        last->uv[k] = std::fabs(last->uv[k] - lo) < std::fabs(last->uv[k] - hi) ? lo : hi;
        next->uv[k] = std::fabs(next->uv[k] - lo) < std::fabs(next->uv[k] - hi) ? lo : hi;
    }
}

// The end of the piece that starts at the origin o: the last point of its
// run's class, and the first point of the next piece. te is the end of the
// spline holding o. *run gets the piece's class.
void crvpair_piece_end(const CrvpairCtx &c, const CrvpairPt &o, double te, int n, int *run, CrvpairPt *end,
                       CrvpairPt *next)
{
    int cls = o.cls;
    if (cls > 0 && (cls & 15)) {
        // On an edge: the class that holds just after the start.
        double h = te - o.t;
        for (int pass = 0; pass < 6 && h > NUX_tol_knot; ++pass) {
            CrvpairPt q;
            q.t = o.t + h / n;
            q.uv[0] = o.uv[0];
            q.uv[1] = o.uv[1];
            q.cls = crvpair_classify(c, q.t, q.uv);
            cls = q.cls;
            if (q.cls == o.cls)
                break;
            h /= n;
        }
    }
    *run = cls;
    CrvpairPt last, nx;
    int cross = 0;
    if (!crvpair_march(c, o, te, cls, n, &last, &nx, &cross)) {
        *end = last;
        *next = last;
        return;
    }
    int limit = (cross & NUX_2CRVL_POLE) ? 10 : 5;
    for (int pass = 0; pass < limit && nx.t - last.t >= NUX_tol_knot; ++pass) {
        CrvpairPt l2, n2;
        int x2 = 0;
        if (!crvpair_march(c, last, nx.t, cls, n, &l2, &n2, &x2))
            break;
        last = l2;
        nx = n2;
        cross = x2;
        if (cross & NUX_2CRVL_POLE)
            limit = 10;
    }
    crvpair_bisect(c, &last, &nx, cls, &cross);
    *end = last;
    *next = nx;
}

// (u, v) of the curve point at t (global search), false when none.
bool crvpair_uv_at(const CrvpairCtx &c, NUX_CURVE *crv, double t, double *uv)
{
    double P[3];
    return nux_eval1_0(t, crv, P) >= 0 && rma_clspt_srf(c.srf, P, 0, uv) >= 0;
}

// Side of a seam for an end of the piece [t0, t1]: the probe one
// (12 m + 1)-th inside decides by the quarter it lies in.
void crvpair_seam_side(const CrvpairCtx &c, NUX_CURVE *piece, double t0, double t1, int m, int end, double *uv)
{
    for (int k = 0; k < 2; ++k) {
        if (!c.closed[k])
            continue;
        const double lo = c.dom[k], hi = c.dom[k + 2], w = hi - lo;
        if (std::fabs(uv[k] - lo) > NUX_tol_knot && std::fabs(uv[k] - hi) > NUX_tol_knot)
            continue;
        const double f = (t1 - t0) / (12.0 * m + 1.0);
        double q[2];
        if (!crvpair_uv_at(c, piece, end ? t1 - f : t0 + f, q))
            continue;
        if (q[k] < lo + 0.25 * w)
            uv[k] = lo;
        else if (q[k] > lo + 0.75 * w)
            uv[k] = hi;
    }
}

// Whether the surface point of the curve at t is a pole of the surface.
bool crvpair_at_pole(const CrvpairCtx &c, NUX_CURVE *piece, double t)
{
    double P[3];
    if (!c.npole || nux_eval1_0(t, piece, P) < 0)
        return false;
    for (int i = 0; i < c.npole; ++i)
        if (crvpair_dist(P, c.pole_pt[i]) <= c.tol)
            return true;
    return false;
}

// (u, v) of a pole end extrapolated from two points inside the piece,
// the collapsed coordinate put back on its edge.
bool crvpair_pole_uv(const CrvpairCtx &c, NUX_CURVE *piece, double t0, double t1, int m, int end, double *uv)
{
    const double f = (t1 - t0) / (12.0 * m + 1.0);
    const double s = end ? -1.0 : 1.0, te = end ? t1 : t0;
    double q1[2], q2[2], P[3];
    if (!crvpair_uv_at(c, piece, te + s * f, q1) || !crvpair_uv_at(c, piece, te + 2.0 * s * f, q2) ||
        nux_eval1_0(te, piece, P) < 0)
        return false;
    for (int k = 0; k < 2; ++k)
        uv[k] = std::fmin(std::fmax(2.0 * q1[k] - q2[k], c.dom[k]), c.dom[k + 2]);
    // The collapsed edge nearest the end.
    double best = HUGE_VAL;
    int bk = -1, bs = 0;
    for (int k = 0; k < 2; ++k)
        for (int sd = 0; sd < 2; ++sd) {
            if (!(c.pole[k] & (1 << sd)))
                continue;
            double q[2] = {uv[0], uv[1]}, S[3];
            q[k] = c.dom[k + 2 * sd];
            if (nux_eval2_0(q[0], q[1], c.srf, S) < 0)
                continue;
            const double d = crvpair_dist(S, P);
            if (d < best) {
                best = d;
                bk = k;
                bs = sd;
            }
        }
    if (bk >= 0)
        uv[bk] = c.dom[bk + 2 * bs];
    return true;
}

// Box diagonal of the piece from samples.
double crvpair_diag(NUX_CURVE *piece, double t0, double t1, int n)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i <= n; ++i) {
        double P[3];
        if (nux_eval1_0(t0 + (t1 - t0) * i / n, piece, P) < 0)
            return HUGE_VAL;
        for (int q = 0; q < 3; ++q) {
            lo[q] = std::fmin(lo[q], P[q]);
            hi[q] = std::fmax(hi[q], P[q]);
        }
    }
    return crvpair_dist(lo, hi);
}

// A piece that stays at a pole: the pole's corner of the domain in corner,
// else false.
bool crvpair_pole_piece(const CrvpairCtx &c, NUX_CURVE *piece, double t0, double t1, int n, const double *uvs,
                        const double *uve, double *corner)
{
    if (!(c.pole[0] || c.pole[1]) || crvpair_diag(piece, t0, t1, n) > c.tol)
        return false;
    double A[3], B[3];
    if (nux_eval2_0(uvs[0], uvs[1], c.srf, A) < 0 || nux_eval2_0(uve[0], uve[1], c.srf, B) < 0)
        return false;
    for (int side = 0; side < 2; ++side) {
        if (!((c.pole[0] | c.pole[1]) & (1 << side)))
            continue;
        double C[3];
        const double q[2] = {c.dom[2 * side], c.dom[1 + 2 * side]};
        if (nux_eval2_0(q[0], q[1], c.srf, C) < 0)
            continue;
        if (crvpair_dist(A, C) <= c.tol && crvpair_dist(B, C) <= c.tol) {
            corner[0] = q[0];
            corner[1] = q[1];
            return true;
        }
    }
    return false;
}

// The parameter-space spline of a piece of class cls over [t0, t1] with
// end points uvs, uve, or null with *failed set when the pullback fails.
NUX_SPLINE *crvpair_pcurve(const CrvpairCtx &c, NUX_CURVE *piece, double t0, double t1, int m, int cls,
                           const double *uvs, const double *uve, bool *failed)
{
    *failed = false;
    double a[2], b[2];
    if (cls & 15) {
        // Along an edge: a straight line on it.
        if (!crvpair_uv_at(c, piece, t0, a) || !crvpair_uv_at(c, piece, t1, b)) {
            a[0] = uvs[0];
            a[1] = uvs[1];
            b[0] = uve[0];
            b[1] = uve[1];
        }
        const int k = (cls & crvpair_dir_bits(0)) ? 0 : 1;
        const int lo = crvpair_lo_bit[k], hi = crvpair_hi_bit[k];
        double val = (cls & lo) ? c.dom[k] : c.dom[k + 2];
        if ((cls & lo) && (cls & hi)) {
            double q[2] = {c.dom[k], 0.0};
            q[k] = c.dom[k];
            crvpair_seam_side(c, piece, t0, t1, m, 0, q);
            val = q[k];
        }
        a[k] = b[k] = val;
        return nux_bs_line_t2pt(t0, t1, a, b, 2);
    }
    const double *ends[2] = {nullptr, nullptr};
    double given[2][2];
    const double *mine[2] = {uvs, uve};
    for (int e = 0; e < 2; ++e) {
        const double te = e ? t1 : t0;
        if (crvpair_at_pole(c, piece, te)) {
            if (crvpair_pole_uv(c, piece, t0, t1, m, e, given[e]))
                ends[e] = given[e];
            continue;
        }
        bool seam = false;
        for (int k = 0; k < 2; ++k)
            seam = seam || (c.closed[k] && (std::fabs(mine[e][k] - c.dom[k]) <= NUX_tol_knot ||
                                            std::fabs(mine[e][k] - c.dom[k + 2]) <= NUX_tol_knot));
        if (seam) {
            given[e][0] = mine[e][0];
            given[e][1] = mine[e][1];
            crvpair_seam_side(c, piece, t0, t1, m, e, given[e]);
            ends[e] = given[e];
        }
    }
    NUX_SPLINE *bs = nullptr;
    const int r = rma_pullback(c.srf, piece, t0, ends[0], nullptr, t1, ends[1], nullptr, c.tol, 10, &bs);
    if (r < 0 || !bs) {
        crvpair_delete_bs(bs);
        *failed = true;
        return nullptr;
    }
    return bs;
}

// Appends the pair of a piece; with keep3d 0 the 3D piece becomes the
// pushforward of p2. Takes both.
void crvpair_append(const CrvpairCtx &c, NUX_SPLINE *p2, NUX_CURVE *piece, double t0, double t1, int keep3d,
                    NUX_2CRVL **list)
{
    NUX_CURVE *pc = nux_crv_bs(p2);
    if (!pc) {
        crvpair_delete_bs(p2);
        crvpair_delete(piece);
        return;
    }
    if (!keep3d) {
        NUX_SPLINE *bs3 = nullptr;
        if (rma_pushforward(pc, c.srf, t0, nullptr, nullptr, t1, nullptr, nullptr, c.tol, 10, &bs3) == 0 && bs3) {
            NUX_CURVE *c3 = nux_crv_bs(bs3);
            if (c3) {
                crvpair_delete(piece);
                piece = c3;
            } else {
                crvpair_delete_bs(bs3);
            }
        } else {
            crvpair_delete_bs(bs3);
        }
    }
    nux_append_crvs_2crvl(list, pc, piece);
}

int crvpair_degree_at(NUX_CURVE *crv)
{
    NUX_SPLINE *s = crv->bs0;
    return s && s->m > 0 ? s->m : 1;
}

// End parameter of the first spline of crv.
bool crvpair_first_span_end(NUX_CURVE *crv, double *te)
{
    double d[2];
    if (!crv->bs0 || nux_domain(crv->bs0, d) != 0)
        return false;
    *te = d[1];
    return true;
}

int crvpair_convert3d(CrvpairCtx &c, int keep3d, NUX_2CRVL **list)
{
    double cd[2];
    if (nux_domain(c.crv, cd) != 0)
        return -1;
    const double tend = cd[1];
    double t0 = cd[0];
    CrvpairPt o;
    o.t = t0;
    o.cls = crvpair_classify(c, t0, o.uv);
    double start_uv[2] = {o.uv[0], o.uv[1]};
    // Each pass cuts at least the step to the next point off the curve;
    // the cap guards against curves that keep the search at one place.
    for (int guard = 0; guard < 10000; ++guard) {
        if (o.cls == NUX_2CRVL_EVAL_FAILED)
            return -1;
        const int m = crvpair_degree_at(c.crv);
        const int n = 3 * m + 1;
        double te = tend;
        if (!crvpair_first_span_end(c.crv, &te))
            return -1;
        int run = 0;
        CrvpairPt end, next;
        crvpair_piece_end(c, o, te, n, &run, &end, &next);
        if (run == NUX_2CRVL_EVAL_FAILED || end.cls == NUX_2CRVL_EVAL_FAILED)
            return -1;
        const double t1 = end.t;
        const bool last_piece = t1 >= tend - NUX_tol_knot;
        if (t1 - t0 < NUX_tol_knot && !last_piece) {
            // Nothing of the run's class: go on from the next point.
            if (!(next.t > o.t))
                return -1;
            o = next;
            continue;
        }
        NUX_CURVE *piece = nullptr;
        if (last_piece) {
            piece = c.crv;
            c.crv = nullptr;
        } else {
            const int r = nux_crv_split(c.crv, t1, &piece);
            if (r == NUX_SPLIT_ALL_BEFORE) {
                piece = c.crv;
                c.crv = nullptr;
            } else if (r != NUX_SPLIT_DONE) {
                o = next;
                continue;
            }
        }
        double pd[2];
        if (!piece || nux_domain(piece, pd) != 0) {
            crvpair_delete(piece);
            return -1;
        }
        double corner[2] = {0.0, 0.0};  // set with pole_piece; gcc loses the pairing
        bool none = run < 0 || (run & NUX_2CRVL_POLE);
        bool pole_piece = false;
        if (!none && crvpair_pole_piece(c, piece, pd[0], pd[1], n, start_uv, end.uv, corner)) {
            none = pole_piece = true;
        }
        if (!none && crvpair_fixes_on) {
            int err = 0;
            if (nux_crvd_fs_crv(piece, pd[1], NUX_tol_dist, &err) < 1e-5)
                none = true;
        }
        if (none) {
            crvpair_delete(piece);
        } else {
            bool failed = false;
            NUX_SPLINE *p2 =
                crvpair_pcurve(c, piece, pd[0], pd[1], crvpair_degree_at(piece), run, start_uv, end.uv, &failed);
            if (failed || !p2) {
                crvpair_delete_bs(p2);
                crvpair_delete(piece);
                return -1;
            }
            crvpair_append(c, p2, piece, pd[0], pd[1], keep3d, list);
        }
        if (!c.crv)
            return 0;
        t0 = t1;
        o = next;
        if (o.t < t0)
            o.t = t0;
        if (pole_piece) {
            o.uv[0] = corner[0];
            o.uv[1] = corner[1];
        }
        start_uv[0] = o.uv[0];
        start_uv[1] = o.uv[1];
    }
    return -1;
}

// A copy of every curve of the list handed to convert (which takes it):
// 1 when any conversion failed; a member that is no curve ends the walk.
template <class F> int crvpair_each_copy(NUX_CRVS_LIST *curves, F convert)
{
    int failed = 0;
    for (NUX_CRVS *l = curves->crvs0; l; l = l->next) {
        NUX_CURVE *c = l->crv && nux_id_object(l->crv) == NUX_CURVE_ID ? static_cast<NUX_CURVE *>(l->crv) : nullptr;
        NUX_CURVE *cp = c ? nux_crv_copy(c, nullptr) : nullptr;
        if (!cp)
            return failed;
        if (convert(cp) != 0)
            failed = 1;
    }
    return failed;
}

} // namespace

extern "C" {

NUX_2CRVL *nux_bld_2crvl(NUX_CURVE *pcrv, NUX_CURVE *crv)
{
    NUX_2CRVL *n = static_cast<NUX_2CRVL *>(nux_al_mem((int)sizeof(NUX_2CRVL)));
    n->next = n->prev = n;
    n->pcrv = pcrv;
    n->crv = crv;
    return n;
}

NUX_2CRVL *nux_append_crvs_2crvl(NUX_2CRVL **list, NUX_CURVE *pcrv, NUX_CURVE *crv)
{
    if (!list)
        return nullptr;
    NUX_2CRVL *n = nux_bld_2crvl(pcrv, crv);
    if (!*list) {
        *list = n;
        return n;
    }
    NUX_2CRVL *first = *list, *last = first->prev;
    n->next = first;
    n->prev = last;
    last->next = n;
    first->prev = n;
    return n;
}

void nux_db_2crvl(NUX_2CRVL **list, int flag)
{
    if (!list || !*list)
        return;
    NUX_2CRVL *first = *list, *n = first;
    do {
        NUX_2CRVL *next = n->next;
        if (flag) {
            crvpair_delete(n->pcrv);
            crvpair_delete(n->crv);
        }
        void *p = n;
        nux_dal_mem(&p, (int)sizeof(NUX_2CRVL));
        n = next;
    } while (n && n != first);
    *list = nullptr;
}

int nux_2d_crv_and_srf_to_2crvl(NUX_CURVE *pcrv, NUX_SURFACE *srf, double tol, NUX_2CRVL **list)
{
    if (!pcrv)
        return 1;
    tol = std::fmax(tol, NUX_tol_dist);
    double d[2];
    NUX_SPLINE *bs = nullptr;
    if (srf && list && nux_domain(pcrv, d) == 0)
        rma_pushforward(pcrv, srf, d[0], nullptr, nullptr, d[1], nullptr, nullptr, tol, 10, &bs);
    NUX_CURVE *c3 = bs ? nux_crv_bs(bs) : nullptr;
    if (!c3) {
        crvpair_delete_bs(bs);
        crvpair_delete(pcrv);
        return 1;
    }
    nux_append_crvs_2crvl(list, pcrv, c3);
    return 0;
}

int nux_2d_crvlist_and_srf_to_2crvl(NUX_CRVS_LIST *curves, NUX_SURFACE *srf, double tol, NUX_2CRVL **list)
{
    if (!curves)
        return 0;
    nux_crvl_split_crvs_g1(curves);
    return crvpair_each_copy(curves, [&](NUX_CURVE *cp) { return nux_2d_crv_and_srf_to_2crvl(cp, srf, tol, list); });
}

int nux_3d_crv_and_srf_to_2crvl(NUX_CURVE *crv, NUX_SURFACE *srf, int keep3d, double tol, NUX_2CRVL **list)
{
    if (!crv)
        return -1;
    if (!srf || !list || nux_id_object(srf) != NUX_SURFACE_ID || srf->dim != 3 || crv->dim != 3) {
        crvpair_delete(crv);
        return -1;
    }
    nux_set_formuv(srf);
    CrvpairCtx c;
    std::memset(&c, 0, sizeof c);
    c.srf = srf;
    c.crv = crv;
    c.tol = std::fmax(tol, NUX_tol_dist);
    double cd[2];
    if (nux_domain(srf, c.dom) != 0 || nux_domain(crv, cd) != 0) {
        crvpair_delete(crv);
        return -1;
    }
    c.closed[0] = srf->formu >= 1;
    c.closed[1] = srf->formv >= 1;
    c.pole[0] = srf->poleu & 3;
    c.pole[1] = srf->polev & 3;
    for (int k = 0; k < 2; ++k)
        for (int sd = 0; sd < 2; ++sd) {
            if (!(c.pole[k] & (1 << sd)))
                continue;
            double q[2];
            q[k] = c.dom[k + 2 * sd];
            q[1 - k] = 0.5 * (c.dom[1 - k] + c.dom[3 - k]);
            if (nux_eval2_0(q[0], q[1], srf, c.pole_pt[c.npole]) >= 0)
                ++c.npole;
        }
    const int r = crvpair_convert3d(c, keep3d, list);
    crvpair_delete(c.crv);
    return r;
}

int nux_3d_crvlist_and_srf_to_2crvl(NUX_CRVS_LIST *curves, NUX_SURFACE *srf, int keep3d, double tol,
                                    NUX_2CRVL **list)
{
    if (!curves)
        return 0;
    return crvpair_each_copy(curves,
                             [&](NUX_CURVE *cp) { return nux_3d_crv_and_srf_to_2crvl(cp, srf, keep3d, tol, list); });
}

int nux_use_prj_cvsrf_fixes(int flag)
{
    crvpair_fixes_on = flag ? 1 : 0;
    return crvpair_fixes_on;
}

} // extern "C"
