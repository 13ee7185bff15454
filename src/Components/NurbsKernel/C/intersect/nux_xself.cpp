/* Curve self-intersection. */
#include "NurbsKernel/C/intersect/nux_xself.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_ssx.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Finds where a curve meets itself by walking its span tree against itself and gathering records
// in a ring on the header. For a leaf pair, xself_spsp either solves one span against itself or
// intersects two spans, working on copies over [0, 1], then maps the parameters back to the
// curve's knots. A stretch is stored as two neighbouring records, the first with ovl 1 and the
// second with ovl 0, so passes over the ring look at the previous record to tell a point from the
// end of a stretch. Cleaning must come before trimming or counting, since the walk appends records
// unsorted and with duplicates.
double xself_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/* Control point i of a piece's Bezier, real coordinates (z 0 in 2D). */
void xself_cp(NUX_SPLINE *b, int i, double *P, double *w)
{
    P[0] = P[1] = P[2] = 0.0;
    double ww = 1.0;
    nux_bs_cp_real(b, i, P, &ww);
    if (w)
        *w = b->rat ? ww : 1.0;
}

/* Roots of c0 + c1 u + c2 u^2 (+ c3 u^3) in the open interval (0, 1). */
int xself_roots01(const double *c, int deg, double *out)
{
    // Leading coefficients that are exactly zero are stripped so that nux_ply_zero gets the true
    // degree. If nothing but the constant remains there is no isolated root, and 0 is returned
    // even for the zero polynomial.
    int d = deg;
    while (d > 0 && c[d] == 0.0)
        --d;
    if (d == 0)
        return 0;
    double cc[4] = {c[0], c[1], c[2], deg > 2 ? c[3] : 0.0};
    double r[8];
    const int n = nux_ply_zero(cc, d, 0.0, 0, 1.0, 0, r);
    // The strict test drops roots at 0 and 1. Callers rely on it, because their equations often
    // have a trivial root at a span end.
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (r[i] > 0.0 && r[i] < 1.0)
            out[k++] = r[i];
    return k;
}

/* Collinear cubic: folds along the reference direction q. */
void xself_collinear(const double *f, const double *g, const double *h, const double *q, bool q_is_h, int *n,
                     double *out)
{
    // Projected on q from the first control point, the cubic becomes a scalar x(u) with Bezier
    // ordinates 0, b1, b2, b3. A negative b3 flips all signs, so the end never lies behind the
    // start.
    double b1 = xself_dot(q, f), b2 = xself_dot(q, g), b3 = xself_dot(q, h);
    if (b3 < 0.0)
        b1 = -b1, b2 = -b2, b3 = -b3;
    // Power form of x(u), whose constant term is 0; the three coefficients add up to b3, the value
    // at u = 1.
    const double c1 = 3.0 * b1, c2 = 3.0 * b2 - 6.0 * b1, c3 = b3 + 3.0 * b1 - 3.0 * b2;
    // The derivative of x(u). Its roots inside the span are the turning points, and without one x
    // is monotone and cannot fold.
    const double dx[3] = {c1, 2.0 * c2, 3.0 * c3};
    double turn[4];
    const int nt = xself_roots01(dx, 2, turn);
    if (nt == 0)
        return;
    if (q_is_h && b1 - NUX_tol_dist < b2)
        return;
    double pr[2][2];
    int np = 0;
    // At a turn r, x(u) = x(r) has r as a double root, and the three roots add up to -c2/c3, so
    // the third is p = -(c2/c3 + 2r). That is the other parameter at which the curve passes the
    // turning position.
    if (c3 != 0.0) {
        const double C = c2 / c3;
        for (int i = 0; i < nt; ++i) {
            const double r = turn[i], p = -(C + 2.0 * r);
            if (p >= 0.0 && p <= 1.0 && np < 2) {
                pr[np][0] = r;
                pr[np][1] = p;
                ++np;
            }
        }
    }
    // Example with turns at 0.2 and 0.7: c2/c3 is -1.35, so the turn at 0.2 gives p = 0.95 and the
    // turn at 0.7 gives -0.05, which is outside. One pair is left with p > r, and the stretch is
    // [0, 0.95]. With p < r the folded part runs from p to the end.
    if (np == 1) {
        const double r = pr[0][0], p = pr[0][1];
        if (p > r) {
            *n = -1;
            out[0] = 0.0;
            out[1] = p;
        } else if (p < r) {
            *n = -1;
            out[0] = p;
            out[1] = 1.0;
        }
        return;
    }
    if (np == 2) {
        *n = 1;
        out[0] = pr[1][1];
        out[1] = pr[0][1];
        return;
    }
    /* Stretches at the ends: x(u) = 0 and x(u) = b3 inside the span. */
    int k = 0;
    // Looks for returns to the start position. The root at u = 0 is excluded by the open interval;
    // if no interior root exists but the coefficients add up to 0, the curve is back at its start
    // exactly at u = 1.
    const double z[4] = {0.0, c1, c2, c3};
    double r0[4];
    const int n0 = xself_roots01(z, 3, r0);
    if (n0 > 0 || (c1 + c2 + c3 == 0.0)) {
        out[2 * k] = 0.0;
        out[2 * k + 1] = n0 > 0 ? r0[n0 - 1] : 1.0;
        ++k;
    }
    // Looks for the place where the end position is first reached, after which the curve
    // overshoots and comes back. Ordinates 0, 1, 4/3, 1 give x = 3u - 2u^2, which equals 1 at 0.5
    // and 1, so the stretch is [0.5, 1].
    const double zb[4] = {-b3, c1, c2, c3};
    double rb[4];
    const int nb = xself_roots01(zb, 3, rb);
    if (nb > 0) {
        out[2 * k] = rb[0];
        out[2 * k + 1] = 1.0;
        ++k;
    }
    // Two stretches that touch or overlap cover the whole span and are reported as one.
    if (k == 2 && out[2] <= out[1]) {
        out[0] = 0.0;
        out[1] = 1.0;
        k = 1;
    }
    *n = -k;
}

/* Unit-interval piece of a leaf's span; its box replaces the leaf's the
 * first time (refined). */
NUX_PLY *xself_piece(NUX_SCV_TR *leaf, bool *refined)
{
    // Builds a separate piece that the caller owns and must release with nux_db_ply. The spline's
    // current node is saved around nux_pdat_c_init and put back, so the source curve keeps its
    // state.
    NUX_SCV_RNG *r = leaf->rng;
    NUX_PLY_SPAN sp = {r->bs, r->node, r->count != 0};
    NUX_PLY_SPAN_REF ref = {&sp, leaf->box};
    NUX_PLY *p = nullptr;
    int err = 0;
    NUX_CNODE *keep = r->bs->node;
    *refined = nux_pdat_c_init(&ref, &p, &err) == 1;
    r->bs->node = keep;
    // Clearing count changes the flag that the next call passes in the span descriptor, so the
    // refinement is not requested again for this leaf.
    if (*refined)
        r->count = 0;
    // A piece without a Bezier counts as a failure too; whatever was built is released here and
    // the caller just sees null.
    if (err || !p || !p->bez) {
        nux_db_ply(&p);
        return nullptr;
    }
    *p->bez->node0->t = 0.0;
    *p->bez->noden->t = 1.0;
    p->bez->ctype = NUX_BEZIER01;
    return p;
}

// Gives the knot interval of the leaf's span. Nodes of a multiple knot share one t pointer, so
// comparing pointers skips the repeats up to the next distinct knot. With no further node both
// values are equal.
void xself_span_knots(const NUX_SCV_TR *leaf, double *k0, double *k1)
{
    const NUX_CNODE *n = leaf->rng->node;
    *k0 = *n->t;
    const NUX_CNODE *m = n;
    while (m->next && m->next->t == n->t)
        m = m->next;
    *k1 = m->next ? *m->next->t : *k0;
}

/* The span after the leaf's: in its spline, else the first of the next
 * spline of the curve. */
bool xself_adjacent(const NUX_SCV_TR *a, const NUX_SCV_TR *b)
{
    const NUX_SCV_RNG *ra = a->rng, *rb = b->rng;
    double a0, a1, b0, b1;
    xself_span_knots(a, &a0, &a1);
    xself_span_knots(b, &b0, &b1);
    // Exact comparison works here because both values are read from the knots of the same spline.
    if (ra->bs == rb->bs)
        return b0 == a1;
    // Across splines, a must be the last span of its spline and b the first of the spline with the
    // next index. The last and first spans of a closed curve do not match this, so their seam
    // record stays in the ring for nux_Hcc_clean_slf.
    const NUX_SPLINE *sa = ra->bs;
    return a1 == *sa->noden->t && rb->index == ra->index + 1 && b0 == *rb->bs->node0->t;
}

// Builds one record in unit parameters. Values within NUX_tol_knot of 0 or 1 become exactly 0 or
// 1, so they later map onto the span's own knots. The stored point is evaluated at s alone.
NUX_CCXD *xself_rec(double s, double t, NUX_SPLINE *bez, int ovl, int dim)
{
    if (std::fabs(s) <= NUX_tol_knot)
        s = 0.0;
    else if (std::fabs(s - 1.0) <= NUX_tol_knot)
        s = 1.0;
    if (std::fabs(t) <= NUX_tol_knot)
        t = 0.0;
    else if (std::fabs(t - 1.0) <= NUX_tol_knot)
        t = 1.0;
    double P[3] = {0, 0, 0};
    nux_eval_bs_0(s, bez, P);
    NUX_CCXD *r = nux_bld_ccxd(nullptr, nullptr, s, t, P, dim);
    r->ovl = ovl;
    return r;
}

/* Appends a loose ring (order kept) to the header's ring. */
void xself_append(NUX_CCXH *h, NUX_CCXD *ring)
{
    if (!ring)
        return;
    if (!h->ccxd0) {
        h->ccxd0 = ring;
        return;
    }
    // Splices two circular lists through their tails. The head of the header's ring does not move,
    // and the added ring belongs to the header afterwards.
    NUX_CCXD *hl = h->ccxd0->prev, *rl = ring->prev;
    hl->next = ring;
    ring->prev = hl;
    rl->next = h->ccxd0;
    h->ccxd0->prev = rl;
}

// Adds r at the tail, which is the previous record of the head. The first record is linked to
// itself, which the circular loops elsewhere depend on.
void xself_link(NUX_CCXD **ring, NUX_CCXD *r)
{
    if (!*ring) {
        r->next = r->prev = r;
        *ring = r;
        return;
    }
    NUX_CCXD *last = (*ring)->prev;
    r->prev = last;
    r->next = *ring;
    last->next = r;
    (*ring)->prev = r;
}

// Takes r out of the ring and frees it, so the caller must not touch r again. The head moves on if
// r was the head, and the ring becomes null when r was the last record.
void xself_unlink(NUX_CCXD **ring, NUX_CCXD *r)
{
    if (r->next == r) {
        *ring = nullptr;
    } else {
        r->prev->next = r->next;
        r->next->prev = r->prev;
        if (*ring == r)
            *ring = r->next;
    }
    r->next = r->prev = r;
    nux_db_ccxd(&r);
}

// Handles one leaf pair of the walk and appends its records, in curve parameters, to the header's
// ring.
void xself_spsp(NUX_SCV_TR *A, NUX_SCV_TR *B, NUX_CCXH *h, int dim, int *status)
{
    *status = 0;
    double a0, a1, b0, b1;
    xself_span_knots(A, &a0, &a1);
    xself_span_knots(B, &b0, &b1);
    // Keeps one order of each pair, with A not after B. For spans [0, 1] and [1, 2], the pair with
    // A = [1, 2] is dropped because 0 < 1. This keeps s on the earlier span.
    if (A->rng->index > B->rng->index || b0 < a0)
        return;
    bool ra = false, rb = false;
    NUX_PLY *pa = xself_piece(A, &ra);
    if (!pa) {
        *status = 1;
        return;
    }
    NUX_CCXD *ring = nullptr;
    if (A == B) {
        int n = 0;
        double out[4];
        nux_x_self_Bez(pa, &n, out);
        if (n > 0) {
            xself_link(&ring, xself_rec(out[0], out[1], pa->bez, 0, dim));
        } else {
            // Each stretch becomes two records with s equal to t: its start with ovl 1, then its
            // end with ovl 0. They must stay neighbours, because the end is recognised by the
            // record before it.
            for (int i = 0; i < -n && i < 2; ++i) {
                xself_link(&ring, xself_rec(out[2 * i], out[2 * i], pa->bez, 1, dim));
                xself_link(&ring, xself_rec(out[2 * i + 1], out[2 * i + 1], pa->bez, 0, dim));
            }
        }
    } else {
        NUX_PLY *pb = xself_piece(B, &rb);
        if (!pb) {
            *status = 1;
            nux_db_ply(&pa);
            return;
        }
        // The walk paired these leaves by their earlier boxes. If a box was just refined, the
        // distance is tested again and the costly span intersection is skipped when they are now
        // too far apart.
        if ((ra || rb) && nux_box_Xld2(A->box, B->box, dim) > NUX_tol_dist2) {
            nux_db_ply(&pa);
            nux_db_ply(&pb);
            return;
        }
        NUX_SSX_CTX ctx{};
        ctx.hdr = h;
        int st = 0;
        nux_ssx_tr(&ctx, pa, pb, &st);
        if (st >= 2)
            *status = 1;
        // The ring is taken over from the context, so its pointer there is cleared. Records found
        // before a failure are still used.
        ring = ctx.local.ccxd0;
        ctx.local.ccxd0 = nullptr;
        // Neighbouring spans meet at their common joint, which is no self-intersection. Point
        // records with s at 1 and t at 0 are removed, while starts and ends of overlaps are kept.
        // The scan restarts after each removal because r has been freed.
        if (ring && xself_adjacent(A, B)) {
            NUX_CCXD *r = ring;
            bool again = true;
            while (again && ring) {
                again = false;
                r = ring;
                do {
                    if (r->ovl == 0 && r->prev->ovl == 0 && r->s > 1.0 - NUX_tol_knot && r->t < NUX_tol_knot) {
                        xself_unlink(&ring, r);
                        again = true;
                        break;
                    }
                    r = r->next;
                } while (r != ring);
            }
        }
        nux_db_ply(&pb);
    }
    if (ring) {
        // Maps unit parameters to the curve's knots: on a span [2, 4], s = 0.25 becomes 2.5.
        NUX_CCXD *r = ring;
        do {
            r->s = a0 + (a1 - a0) * r->s;
            r->t = b0 + (b1 - b0) * r->t;
            r = r->next;
        } while (r != ring);
        xself_append(h, ring);
    }
    nux_db_ply(&pa);
}

// True if x lies between a and b, in either order, widened by k on both sides. The order must not
// matter because t can fall along an overlap while s rises.
bool xself_between(double x, double a, double b, double k)
{
    return (x >= a - k && x <= b + k) || (x >= b - k && x <= a + k);
}

} // namespace

extern "C" {

void nux_x_self_Bez(NUX_PLY *piece, int *n, double *out)
{
    *n = 0;
    NUX_SPLINE *b = nux_Bez_ply(piece);
    if (!b)
        return;
    if (b->m == 3) {
        nux_x_self_Bez3(piece, n, out);
        return;
    }
    if (b->m != 2)
        return;
    const double tol2 = NUX_tol_dist2;
    double P0[3], P1[3], P2[3], w0, w1, w2;
    xself_cp(b, 0, P0, &w0);
    xself_cp(b, 1, P1, &w1);
    xself_cp(b, 2, P2, &w2);
    double a[3], c[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = P1[i] - P0[i];
        c[i] = P2[i] - P0[i];
    }
    // With a and c as the vectors from P0 to P1 and P2, a fold needs P1 to project outside the
    // chord (d < 0 or d > C2) and to lie close to its line. The second test is the squared
    // distance (A2 * C2 - d * d) / C2 <= tol2, multiplied out to avoid the division.
    const double A2 = xself_dot(a, a), C2 = xself_dot(c, c), d = xself_dot(a, c);
    if (!((d < 0.0 || d > C2) && (A2 - tol2) * C2 - d * d <= 0.0))
        return;
    if (A2 < tol2) {
        if (C2 < tol2) {
            *n = -1;
            out[0] = 0.0;
            out[1] = 1.0;
        }
        return;
    }
    if (C2 < tol2)
        return;
    // Along a, the control points sit at 0, f and h. A positive h means the curve runs past its
    // end and comes back; a negative h means it sets off backwards and passes its start again.
    const double f = std::sqrt(A2), h = d / f;
    *n = -1;
    if (d > 0.0) {
        // Solves for the parameter where the end position is first reached, with the known root u
        // = 1 divided out. For f = 2 and h = 1, m is 2 and the stretch starts at 1/3.
        const double m = 2.0 * (f - h);
        out[0] = b->rat ? h * w0 / (h * w0 + m * w1) : h / (h + m);
        out[1] = 1.0;
    } else {
        // Solves for the return to the start position, with the root u = 0 divided out. For f = 1
        // and h = -2, the stretch ends at 2 / 4 = 0.5.
        out[0] = 0.0;
        out[1] = b->rat ? 2.0 * f * w1 / (2.0 * f * w1 - h * w2) : 2.0 * f / (2.0 * f - h);
    }
}

void nux_x_self_Bez3(NUX_PLY *piece, int *n, double *out)
{
    *n = 0;
    NUX_SPLINE *b = nux_Bez_ply(piece);
    if (!b || b->m != 3)
        return;
    const double tol2 = NUX_tol_dist2;
    double P[4][3];
    for (int i = 0; i < 4; ++i)
        xself_cp(b, i, P[i], nullptr);
    double f[3], g[3], h[3];
    for (int i = 0; i < 3; ++i) {
        f[i] = P[1][i] - P[0][i];
        g[i] = P[2][i] - P[0][i];
        h[i] = P[3][i] - P[0][i];
    }
    const double F2 = xself_dot(f, f), G2 = xself_dot(g, g), H2 = xself_dot(h, h);
    const double fg = xself_dot(f, g), fh = xself_dot(f, h), gh = xself_dot(g, h);
    // The ends coincide, so the whole span is either a closed loop, reported as a crossing at (0,
    // 1), or a flat fold. F2 > area says that P2 lies within tolerance of the line along f, and G2
    // > area says the same of P1 and the line along g.
    if (H2 < tol2) {
        const double area = (F2 * G2 - fg * fg) / tol2;
        out[0] = 0.0;
        out[1] = 1.0;
        *n = (G2 < tol2 || F2 < tol2 || F2 > area || G2 > area) ? -1 : 1;
        return;
    }
    // The control points advance strictly along the chord, so the curve does too and cannot meet
    // itself.
    if (0.0 < fh && fh < gh && gh < H2)
        return;
    const double *q, *u, *v;
    double Q2, qu, qv, U2, V2;
    bool q_is_h = false;
    // The longest of the three vectors becomes the reference, which keeps the divisions by Q2 well
    // scaled. Ties fall through to h.
    if (F2 > G2 && F2 > H2) {
        q = f, Q2 = F2, u = g, U2 = G2, qu = fg, v = h, V2 = H2, qv = fh;
    } else if (G2 > F2 && G2 > H2) {
        q = g, Q2 = G2, u = f, U2 = F2, qu = fg, v = h, V2 = H2, qv = gh;
    } else {
        q = h, Q2 = H2, u = f, U2 = F2, qu = fh, v = g, V2 = G2, qv = gh, q_is_h = true;
    }
    // Squared distances of the other two control points from the line along q. When both are below
    // tolerance the problem is one-dimensional and goes to xself_collinear.
    const double du = U2 - qu * qu / Q2, dv = V2 - qv * qv / Q2;
    if (du < tol2 && dv < tol2) {
        double qn[3];
        const double ql = std::sqrt(Q2);
        for (int i = 0; i < 3; ++i)
            qn[i] = q[i] / ql;
        xself_collinear(f, g, h, qn, q_is_h, n, out);
        return;
    }
    if (b->dim == 3) {
        /* The nearer vector must lie in the plane of q and the farther. */
        const double *far = du > dv ? u : v, *nearv = du > dv ? v : u;
        double nrm[3] = {q[1] * far[2] - q[2] * far[1], q[2] * far[0] - q[0] * far[2], q[0] * far[1] - q[1] * far[0]};
        const double nl = std::sqrt(xself_dot(nrm, nrm));
        if (!(nl > 0.0))
            return;
        const double off = xself_dot(nearv, nrm) / nl;
        if (off * off > tol2)
            return;
    }
    /* Planar loop (2D spans are planar in x, y). Power form of the real
     * control points. */
    double a1[3], a2[3], a3[3];
    for (int i = 0; i < 3; ++i) {
        a1[i] = 3.0 * (P[1][i] - P[0][i]);
        a2[i] = 3.0 * (P[2][i] - 2.0 * P[1][i] + P[0][i]);
        a3[i] = P[3][i] - 3.0 * P[2][i] + 3.0 * P[1][i] - P[0][i];
    }
    // In 3D the loop is solved in the coordinate plane where the cross product of a2 and a3 is
    // largest, so a plane seen edge-on is not chosen. In 2D only x, y applies.
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    int bi = 0, bj = 1;
    double N = 0.0;
    const int np = b->dim == 3 ? 3 : 1;
    for (int k = 0; k < np; ++k) {
        const int i = pairs[k][0], j = pairs[k][1];
        const double Nk = a2[i] * a3[j] - a2[j] * a3[i];
        if (std::fabs(Nk) >= std::fabs(N)) {
            N = Nk;
            bi = i;
            bj = j;
        }
    }
    if (N == 0.0)
        return;
    // Setting X(s) = X(t) and dividing by s - t leaves a1 + a2(s + t) + a3(s^2 + st + t^2) = 0.
    // Crossing this with a3 gives s + t = R / N, and crossing with a2 leads to st. Both parameters
    // are then roots of one quadratic. Control points (0,0), (3,2), (-2,2), (1,0) give N = R = 96,
    // sum 1 and product 0.0625, so the roots are about 0.067 and 0.933.
    const double R = a3[bi] * a1[bj] - a3[bj] * a1[bi];
    const double c[3] = {R * R - N * (a1[bi] * a2[bj] - a1[bj] * a2[bi]), -N * R, N * N};
    double r[4];
    // Both parameters must fall inside the span; otherwise the loop closes on the cubic's
    // extension, not on this piece.
    if (xself_roots01(c, 2, r) < 2)
        return;
    double X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};
    // The algebraic pair is confirmed on the actual curve: the two evaluated points must agree
    // within tolerance before a crossing is reported.
    nux_eval_bs_0(r[0], b, X);
    nux_eval_bs_0(r[1], b, Y);
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i)
        d2 += (X[i] - Y[i]) * (X[i] - Y[i]);
    if (d2 < tol2) {
        *n = 1;
        out[0] = r[0];
        out[1] = r[1];
    }
}

void nux_x_crv_self_tr(NUX_CCXH *h, NUX_SCV_TR **slot, int count, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->crvA)
        return;
    auto *crv = static_cast<NUX_CURVE *>(h->crvA);
    const int dim = crv->dim;
    // A tree supplied through slot is reused; otherwise one is built from the curve. With count
    // below 1 the slot is emptied and even a supplied tree is freed at the end.
    NUX_SCV_TR *root = slot && *slot ? *slot : nux_scv_tr_init(crv);
    if (!root)
        return;
    if (slot) {
        root->keep = count;
        *slot = count >= 1 ? root : nullptr;
    }
    struct Leaf {
        NUX_CCXH *h;
        int *status;
        int dim;
    } lf{h, status, dim};
    // The tree is freed whole after the walk (a deleted root frees its
    // subtree, children waiting on the stack included).
    nux_ccx_walk(
        root, root, dim, NUX_tol_dist2, 0,
        [](NUX_SCV_TR *A, NUX_SCV_TR *B, void *data) {
            auto *l = static_cast<Leaf *>(data);
            // Each pair gets its own status, so one failure marks the result as failed without
            // stopping the walk.
            int st = 0;
            xself_spsp(A, B, l->h, l->dim, &st);
            if (st && l->status)
                *l->status = 1;
        },
        &lf);
    if (!slot || !*slot) {
        root->keep = 0;
        nux_scv_tr_del(root, dim);
    }
}

void nux_Hcc_clean_slf(NUX_CCXH *h)
{
    if (!h || !h->ccxd0)
        return;
    const double k = NUX_tol_knot;
    /* Duplicates and points inside overlap pieces. */
    NUX_CCXD *N = h->ccxd0;
    // N starts at the head and the loop ends when it comes back there, so first is what lets the
    // loop begin.
    bool first = true;
    while (h->ccxd0 && (first || N != h->ccxd0)) {
        first = false;
        NUX_CCXD *next = N->next;
        bool drop = false;
        // Only free-standing points may be dropped. A record that opens a stretch, or closes one
        // because its predecessor has ovl 1, has to stay with its partner.
        if (N->ovl == 0 && N->prev->ovl != 1) {
            NUX_CCXD *r = h->ccxd0;
            do {
                if (r != N) {
                    if (r->ovl == 0 && r->prev->ovl != 1 && std::fabs(r->s - N->s) < k && std::fabs(r->t - N->t) < k &&
                        r != N)
                        drop = true;
                    if (r->ovl == 1 && xself_between(N->s, r->s, r->next->s, k) &&
                        xself_between(N->t, r->t, r->next->t, k))
                        drop = true;
                }
                r = r->next;
            } while (!drop && r != h->ccxd0);
        }
        if (drop) {
            const bool was_first = N == h->ccxd0;
            const bool alone = N->next == N;
            xself_unlink(&h->ccxd0, N);
            if (alone)
                break;
            // When the head is removed, the new head has not been examined yet, so first is set
            // again to keep the loop from ending at once.
            if (was_first) {
                N = h->ccxd0;
                first = true;
                continue;
            }
        }
        N = next;
    }
    /* Point records in order. */
    bool swapped = true;
    // A bubble sort on the ring that starts over after each exchange. Pairs that touch a stretch
    // are skipped, so points are ordered only within the runs between stretches.
    while (swapped && h->ccxd0) {
        swapped = false;
        for (NUX_CCXD *R = h->ccxd0; R->next != h->ccxd0; R = R->next) {
            NUX_CCXD *X = R->next;
            if (R->ovl || X->ovl || R->prev->ovl == 1)
                continue;
            // Order is by s, and by t when the s values agree within k. The strict t comparison
            // keeps equal records from being exchanged forever.
            const bool before = X->s <= R->s + k &&
                                ((std::fabs(X->s - R->s) <= k && X->t < R->t + k && X->t < R->t) || X->s < R->s - k);
            if (!before)
                continue;
            /* Exchange R and X in the ring. */
            NUX_CCXD *p = R->prev, *nx = X->next;
            if (X == p) // two records: swapping is a head move
            {
                h->ccxd0 = X;
                swapped = true;
                break;
            }
            p->next = X;
            X->prev = p;
            X->next = R;
            R->prev = X;
            R->next = nx;
            nx->prev = R;
            if (h->ccxd0 == R)
                h->ccxd0 = X;
            swapped = true;
            break;
        }
    }
    /* A closed curve's seam. */
    auto *crv = static_cast<NUX_CURVE *>(h->crvA);
    if (h->ccxd0 && h->ccxd0->next == h->ccxd0 && crv && crv->bs0 && nux_get_form_crv(crv) > 0 &&
        h->ccxd0->s == *crv->bs0->node0->t)
        nux_db_ccxdl(&h->ccxd0);
}

void nux_x_crv_self(NUX_CCXH *h, int *status)
{
    if (status)
        *status = 0;
    if (!h)
        return;
    h->crvB = h->crvA;
    nux_x_crv_self_tr(h, nullptr, 0, status);
    nux_Hcc_clean_slf(h);
}

void nux_Hcc_trim_slf(NUX_CCXH *h)
{
    if (!h || !h->crvA)
        return;
    const double k = NUX_tol_knot;
    auto *start = static_cast<NUX_CURVE *>(h->crvA);
    NUX_CURVE *cur = start;
    nux_set_form_crv_value(cur, -1);
    if (NUX_CCXD *R = h->ccxd0)
        do {
            double dom[2];
            // Only records with a real gap between s and t lead to a cut, which leaves out stretch
            // records since their s and t are equal. The domain is read again each time because
            // cur may already have been shortened.
            if (nux_dom_def_crv(cur, dom) == 0 && std::fabs(R->t - R->s) > k && std::fabs(R->s - dom[0]) > k &&
                std::fabs(R->t - dom[1]) > k) {
                const bool inner = R->next != h->ccxd0 && R->next->s < R->t - k;
                NUX_CURVE *nc = inner ? nux_crv_trim(cur, R->s, R->t) : nux_crv_rem(cur, R->s, R->t);
                if (nc) {
                    // Intermediate curves are freed as they are replaced. The original survives
                    // until the end, and a null result leaves cur as it was.
                    if (cur != start)
                        nux_delete(&cur);
                    cur = nc;
                    nux_set_form_crv_value(cur, -1);
                }
            }
            R = R->next;
        } while (R != h->ccxd0);
    // Cached boxes are dropped from the splines and the curve, since they may no longer fit the
    // geometry. This also happens when nothing was cut.
    for (NUX_SPLINE *bs = cur->bs0; bs;) {
        if (bs->rat)
            nux_bs_wtab(bs, 1.0, 1.0);
        if (bs->box)
            nux_db_mmbox(&bs->box, bs->dim);
        bs = bs->next == cur->bs0 ? nullptr : bs->next;
    }
    if (cur->box)
        nux_db_mmbox(&cur->box, cur->dim);
    nux_set_form_crv_value(cur, -2);
    // Once a cut has been made the original curve is deleted, so pointers to it held elsewhere
    // become invalid. The header is switched to the new curve.
    if (cur != start)
        nux_delete(&start);
    h->crvA = cur;
    if (h->crvB)
        h->crvB = cur;
}

int nux_q_x_crv_self(NUX_CURVE **crv, int trim, int *status)
{
    if (status)
        *status = 0;
    if (!crv || !*crv)
        return 0;
    const int form = nux_get_form_crv(*crv);
    NUX_CCXH *h = nux_bld_ccxh(*crv, 0, nullptr);
    if (!h)
        return 0;
    nux_x_crv_self(h, status);
    // Counts records, so a stretch contributes two.
    int n = 0;
    if (NUX_CCXD *r = h->ccxd0)
        do {
            ++n;
            r = r->next;
        } while (r != h->ccxd0);
    if (form > 0 && n > 0)
        --n;
    if (n > 0 && trim) {
        nux_Hcc_trim_slf(h);
        *crv = static_cast<NUX_CURVE *>(h->crvA);
    }
    // The curve belongs to the caller, so it is detached before the header is released.
    h->crvA = h->crvB = nullptr;
    nux_db_ccxh(&h);
    return n;
}

} // extern "C"
