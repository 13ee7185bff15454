// Segments and polygons against polygons: bounding cylinders, boundary
// crossings, passages through a face, the meeting segment of two faces and
// the boundary records of coplanar and 2D polygons.
#include "NurbsKernel/C/queries/nux_aapgn.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_aageom.h"

#include <cmath>
#include <cstring>

using namespace nux_aageom;

namespace nux_aapgnx_impl {

/* A passage of a boundary through a face. */
struct AxPass {
    int pe;    // own edge
    double ps; // along it
    int qe;    // the other polygon's edge, -1 inside
    double qs;
    double X[3];
};

// Neighbour test on a ring of n edges, where an edge also counts as its own neighbour. With n = 5,
// edges 4 and 0 match through the wrap; with n = 3 every pair of valid edges matches. An index of
// -1 would pass as a neighbour of edge 0, so callers check an index that may mean "inside" before
// asking.
bool ax_adjacent(int a, int b, int n) { return a == b || (a + 1) % n == b || (b + 1) % n == a; }

/* Crossing of AB with the plane (c, n): -1 undecidable parallel, 0 none,
 * 1 with u in [-ms, 1 + ms]. */
int ax_plane(const double *A, const double *B, const double *c, const double *n, double *u,
             double *ha)
{
    const double ms = NUX_tol_machsqrt;
    double a[3], b[3], d[3];
    aag_sub(A, c, a);
    aag_sub(B, c, b);
    aag_sub(B, A, d);
    // Signed distances of A and B from the plane, for a unit normal. With da = 2 and db = -6, dn
    // is -8 and u = -2 / -8 = 0.25, a quarter of the way from A to B.
    const double da = aag_dot(a, n), db = aag_dot(b, n), dn = db - da;
    *ha = da;
    // The limit scales with the segment's length, so this tests the angle to the plane and not the
    // size of dn. A zero-length segment also ends here, which keeps the division below from
    // running with dn = 0. On this path u is left unset.
    if (std::fabs(dn) <= ms * aag_len(d)) {
        // Nearly parallel and touching or straddling the plane: no single crossing can be named,
        // so the result is undecidable and not a miss.
        if (std::fabs(da) <= ms || std::fabs(db) <= ms || da * db < 0.0)
            return -1;
        return 0;
    }
    *u = -da / dn;
    return (*u >= -ms && *u <= 1.0 + ms) ? 1 : 0;
}

/* Common start of the segment-through-face tests: 0 no contact with the
 * bounding cylinder, -1 a 2D polygon, 1 go on (outputs cleared). */
int ax_thru_pre(const aa_pgn *p, const double *A, const double *B, double *s, int *edge, double *t)
{
    *s = *t = 0.0;
    *edge = -1;
    if (!p || !p->verts || p->count < 3)
        return 0;
    // The cylinder test comes before the dimension test, so a 2D polygon gives 0 for a distant
    // segment and -1 only for one that comes near.
    if (!aa_pgn_q_seg_x_disk(p, A, B, NUX_tol_machsqrt))
        return 0;
    return p->dim == 2 ? -1 : 1;
}

} // namespace nux_aapgnx_impl

using namespace nux_aapgnx_impl;

extern "C" {

int aa_pgn_q_seg_x_disk(const aa_pgn *p, const double *Ai, const double *Bi, double x)
{
    const double ms = NUX_tol_machsqrt;
    if (!p)
        return 0;
    // The slab reaches h to each side of the mid plane. R is widened by the same padding, so
    // vertices that lie off the plane and contacts within x stay inside the cylinder. The result
    // is a quick rejection: 1 only means that a closer test is worth running.
    const double h = p->thickness + x + 2.0 * ms, R = h + p->radius;
    double A[3], B[3], d[3], a[3];
    aag_get(Ai, p->dim, A);
    aag_get(Bi, p->dim, B);
    aag_sub(B, A, d);
    aag_sub(A, p->centroid, a);
    const double dd = aag_dot(d, d);
    if (p->dim == 2) {
        // Parameter of the point of AB nearest the centroid, clamped to the segment. A zero-length
        // segment takes u = 0, its own start.
        const double u = dd > 0.0 ? std::fmax(0.0, std::fmin(1.0, -aag_dot(a, d) / dd)) : 0.0;
        double f[3];
        aag_lerp(A, B, u, f);
        return aag_dist(f, p->centroid) <= R ? 1 : 0;
    }
    const double *n = p->normal;
    // Distance from the axis through the centroid along the normal: the part of the offset along n
    // is removed and the rest measured.
    auto axis_dist = [&](const double *X) {
        double q[3], r[3];
        aag_sub(X, p->centroid, q);
        const double hq = aag_dot(q, n);
        for (int c = 0; c < 3; ++c)
            r[c] = q[c] - hq * n[c];
        return aag_len(r);
    };
    // A segment this short is treated as a point, before anything divides by its length.
    if (dd < NUX_tol_mach)
        return axis_dist(A) <= R ? 1 : 0;
    const double ha = aag_dot(a, n), dn = aag_dot(d, n);
    const double hb = ha + dn;
    // Both ends beyond the same face of the slab. Past this test the heights of AB reach into the
    // slab, so the clipping below leaves a non-empty range.
    if ((ha > h && hb > h) || (ha < -h && hb < -h))
        return 0;
    double c[3];
    aag_cross(d, n, c);
    // The segment runs almost along the axis, so its distance from the axis hardly changes and A
    // can stand for all of it.
    if (aag_dot(c, c) <= ms)
        return axis_dist(A) <= R ? 1 : 0;
    // The part of the segment inside the slab, then its nearest approach.
    double u0 = 0.0, u1 = 1.0;
    // Clips the parameter range to the slab. With h = 1, ha = 3 and dn = -4 the faces are met at 1
    // and 0.5; after the swap the range is 0.5 to 1. A segment with dn = 0 already lies within the
    // slab and keeps 0 to 1.
    if (dn != 0.0) {
        double ua = (-h - ha) / dn, ub = (h - ha) / dn;
        if (ua > ub)
            std::swap(ua, ub);
        u0 = std::fmax(u0, ua);
        u1 = std::fmin(u1, ub);
    }
    double pa[3], pd[3];
    for (int k = 0; k < 3; ++k) {
        // Start and direction with their parts along the normal removed, so that pa + u * pd is
        // the offset from the axis at parameter u.
        pa[k] = a[k] - ha * n[k];
        pd[k] = d[k] - dn * n[k];
    }
    const double pp = aag_dot(pd, pd);
    double u = pp > 0.0 ? -aag_dot(pa, pd) / pp : u0;
    // Clamping to the clipped range matters: the nearest approach to the axis may fall where the
    // segment is above or below the slab, and that point must not count.
    u = std::fmax(u0, std::fmin(u1, u));
    double r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = pa[k] + u * pd[k];
    return aag_len(r) <= R ? 1 : 0;
}

int aa_pgn_bnd_x_seg(const aa_pgn *p, const double *A, const double *B, double *t1, int *edge1,
                     double *s1, double *t2, int *edge2, double *s2, double x)
{
    const double ms = NUX_tol_machsqrt;
    *t1 = *s1 = *t2 = *s2 = 0.0;
    *edge1 = *edge2 = -1;
    if (!p || !p->verts)
        return 0;
    int hits = 0;
    for (int i = 0; i < p->count; ++i) {
        double v[3], w[3], a0[3], a1[3];
        aag_vert(p, i, v);
        aag_vert(p, i + 1, w);
        aag_get(A, p->dim, a0);
        aag_get(B, p->dim, a1);
        double es1, es2, ss1, ss2, d1, d2;
        // The polygon's edge is passed as the first segment, so es1 and es2 run along the edge and
        // ss1 and ss2 along AB. The points were loaded into three-component arrays, hence dim 3
        // for 2D polygons too.
        const int r = aa_x_seg_seg(v, w, a0, a1, &es1, &es2, &ss1, &ss2, &d1, &d2, x, 3);
        if (r == 0)
            continue;
        // A degenerate contact ends the search at once and replaces a hit already stored in the
        // first slot.
        if (r < 0) {
            *t1 = es1;
            *edge1 = i;
            *s1 = ss1;
            return -1;
        }
        // AB runs along this edge. The two ends of the overlap fill both slots, again replacing an
        // earlier hit.
        if (r == 5) {
            *t1 = es1;
            *s1 = ss1;
            *t2 = es2;
            *s2 = ss2;
            *edge1 = *edge2 = i;
            return 2;
        }
        if (hits == 0) {
            *t1 = es1;
            *edge1 = i;
            *s1 = ss1;
            // A crossing through a vertex is met by two edges with the same parameter on AB. The
            // comparison with s1 keeps it as one hit, on the edge visited first: at vertex 2 that
            // is edge 1, at vertex 0 it is edge 0. The two hits come in edge order, not in order
            // along AB.
            hits = 1;
        } else if (std::fabs(ss1 - *s1) >= ms) {
            *t2 = es1;
            *edge2 = i;
            *s2 = ss1;
            return 2;
        }
    }
    return hits;
}

int aa_pgn_planar_x_seg_thru(const aa_pgn *p, const double *Ai, const double *Bi, double *s,
                             int *edge, double *t)
{
    const double ms = NUX_tol_machsqrt;
    const int pre = ax_thru_pre(p, Ai, Bi, s, edge, t);
    if (pre != 1)
        return pre;
    double A[3], B[3], u, ha;
    aag_get(Ai, 3, A);
    aag_get(Bi, 3, B);
    const int r = ax_plane(A, B, p->centroid, p->normal, &u, &ha);
    if (r <= 0)
        return r;
    double X[3];
    // u may lie outside 0 to 1 by the tolerance, so X can sit just beyond an end of AB.
    aag_lerp(A, B, u, X);
    if (p->count == 3) {
        double v0[3], v1[3], v2[3], a[3], b[3], q[3];
        aag_vert(p, 0, v0);
        aag_vert(p, 1, v1);
        aag_vert(p, 2, v2);
        // The triangle is spanned from vertex 0: a is edge 0, b is edge 2 taken backwards, and the
        // side opposite vertex 0 is edge 1. The codes 0, 1 and 2 therefore equal the polygon's
        // edge numbers. For edge 2 the parameter arrives already reversed: a point a quarter of
        // the way along b has 0.75 on edge 2.
        aag_sub(v1, v0, a);
        aag_sub(v2, v0, b);
        aag_sub(X, v0, q);
        int code;
        double par;
        const int in = aa_q_V_in_tri(a, b, q, &code, &par, 3);
        if (in == 0)
            return 0;
        if (in < 0)
            return -1;
        *s = u;
        if (code == 0) {
            *edge = 0;
            *t = par;
        } else if (code == 1) {
            *edge = 1;
            *t = par;
        } else if (code == 2) {
            *edge = 2;
            *t = par;
        }
        return 1;
    }
    int idx;
    double par;
    const int c = aa_pgn_planar_classify_pt(p, X, &idx, &par, ms);
    // A point just outside, within the tolerance of an edge (-1), still counts as a crossing. Only
    // a point clear of the boundary on the inside (2) leaves edge at -1.
    if (c < -1)
        return 0;
    *s = u;
    if (c != 2) {
        *edge = idx;
        *t = par;
    }
    return 1;
}

int aa_pgn_tri_x_seg_thru(const aa_pgn *p, const double *A, const double *B, double *s, int *edge,
                          double *t)
{
    *s = *t = 0.0;
    *edge = -1;
    if (!p || p->count != 3)
        return -2;
    return aa_pgn_planar_x_seg_thru(p, A, B, s, edge, t);
}

// For a polygon that is not flat, tests AB against a fan of triangles around the centroid, one for
// each edge and each with its own plane. The crossings are then reduced to their lowest and
// highest parameter, and the sides from which AB meets those two decide whether it really passes
// through.
int aa_pgn_x_seg_thru(const aa_pgn *p, const double *Ai, const double *Bi, double *s, int *edge,
                      double *t)
{
    const double ms = NUX_tol_machsqrt;
    const int pre = ax_thru_pre(p, Ai, Bi, s, edge, t);
    if (pre != 1)
        return pre;
    if (p->count == 3 || p->thickness < ms)
        return aa_pgn_planar_x_seg_thru(p, Ai, Bi, s, edge, t);
    double A[3], B[3];
    aag_get(Ai, 3, A);
    aag_get(Bi, 3, B);
    int found = 0, side = 0, lo_side = 0, hi_side = 0;
    double lo = 0.0, hi = 0.0;
    bool range = false;
    for (int i = 0; i < p->count; ++i) {
        double a[3], b[3], m[3];
        aag_fan(p, i, a, b, m);
        double u, ha;
        const int r = ax_plane(A, B, p->centroid, m, &u, &ha);
        // One undecidable triangle makes the whole answer undecidable, even if another was already
        // crossed.
        if (r < 0)
            return -1;
        if (r == 0)
            continue;
        double X[3], q[3];
        aag_lerp(A, B, u, X);
        aag_sub(X, p->centroid, q);
        int code;
        double par;
        if (aa_q_V_in_tri(a, b, q, &code, &par, 3) != 1)
            continue;
        // The side of this triangle's plane on which A lies, which tells the direction in which AB
        // crosses it.
        const int sd = ha > 0.0 ? 1 : (ha < 0.0 ? -1 : 0);
        // The triangle's third side, opposite the centroid, is the polygon's edge i; the other two
        // are inner spokes of the fan and are not reported as boundary.
        const bool on_bnd = code == 1;
        if (!found) {
            found = 1;
            *s = lo = hi = u;
            side = lo_side = hi_side = sd;
            if (on_bnd) {
                *edge = i;
                *t = par;
            }
            continue;
        }
        const double near_lo = std::fabs(u - lo), near_hi = std::fabs(u - hi);
        // Neighbouring triangles share a spoke, so a crossing there is found twice. Both must see
        // A on the same side; if they differ, AB only touches a fold and the result is ambiguous.
        if (near_lo <= ms || near_hi <= ms) {
            // The same crossing seen from a neighbouring triangle.
            if ((near_lo <= ms ? lo_side : hi_side) != sd)
                return -2;
            continue;
        }
        // A further crossing on the boundary, or too close to a known one to be told apart with
        // confidence, is refused as ambiguous.
        if (on_bnd || near_lo <= 10.0 * ms || near_hi <= 10.0 * ms)
            return -2;
        range = true;
        if (u < lo) {
            lo = u;
            lo_side = sd;
        } else if (u > hi) {
            hi = u;
            hi_side = sd;
        }
    }
    (void)side;
    if (!found)
        return 0;
    if (range) {
        // Differing sides at the outermost crossings mean that AB went through and came back. With
        // sides 1, -1 at 0.2 and 0.6 the result is 0. With sides 1, -1, 1 at 0.2, 0.4 and 0.6 it
        // passes through, and s becomes the middle of the range, 0.4.
        if (lo_side != hi_side)
            return 0;
        *s = 0.5 * (lo + hi);
        *edge = -1;
        *t = 0.0;
    }
    return 1;
}

int aa_pgn_x_seg_thru_prj(const aa_pgn *p, const double *Ai, const double *Bi, double *s,
                          int *edge, double *t)
{
    const double ms = NUX_tol_machsqrt;
    *s = *t = 0.0;
    *edge = -1;
    if (!p || !p->verts || p->count < 3 || p->dim != 3)
        return -1;
    double A[3], B[3], a[3], b[3];
    aag_get(Ai, 3, A);
    aag_get(Bi, 3, B);
    aag_sub(A, p->centroid, a);
    aag_sub(B, p->centroid, b);
    const double da = aag_dot(a, p->normal), db = aag_dot(b, p->normal);
    // Both ends must clear the plane by more than the tolerance, which rules out segments that
    // merely touch it.
    if (!((da > ms && db < -ms) || (da < -ms && db > ms)))
        return -1;
    double t1, s1, t2, s2;
    int e1, e2;
    // A contact with the real, unflattened boundary takes precedence and brings its edge. A result
    // of 0 or -1 goes on to the flattened polygon.
    if (aa_pgn_bnd_x_seg(p, A, B, &t1, &e1, &s1, &t2, &e2, &s2, ms) > 0) {
        *s = s1;
        *edge = e1;
        *t = t1;
        return 1;
    }
    // Flattening moves vertices, so it is done on a copy that owns its storage; the caller's
    // polygon stays as it was. The copy has to be freed with the owned flag set.
    aa_pgn *flat = aa_pgn_copy(p);
    aa_pgn_make_planar(flat);
    const int r = aa_pgn_planar_x_seg_thru(flat, A, B, s, edge, t);
    aa_db_pgon(&flat, 1);
    return r;
}

int aa_pgn_bnd_x_pgn_thru(const aa_pgn *P, const aa_pgn *Q, int *pe1, double *ps1, int *qe1,
                          double *qs1, int *pe2, double *ps2, int *qe2, double *qs2)
{
    const double ms = NUX_tol_machsqrt;
    *pe1 = *pe2 = *qe1 = *qe2 = -1;
    *ps1 = *ps2 = *qs1 = *qs2 = 0.0;
    if (!P || !Q || P->dim != 3 || Q->dim != 3)
        return -1;
    AxPass kept[2];
    int n = 0;
    for (int i = 0; i < P->count; ++i) {
        double v[3], w[3], s, t;
        int e;
        aag_vert(P, i, v);
        aag_vert(P, i + 1, w);
        const int r = aa_pgn_x_seg_thru(Q, v, w, &s, &e, &t);
        // An ambiguous edge (-2) is also returned as -1 here; -2 from this function is kept for
        // the conflict at a shared vertex below.
        if (r < 0)
            return -1;
        if (r == 0)
            continue;
        // A passage at the start of an edge continues one at the end of the
        // edge before (also across the wrap).
        bool same = false;
        for (int k = 0; k < n; ++k) {
            // With four edges, a passage at vertex 0 is first found on edge 0 with s near 0 and
            // again on edge 3 with s near 1. The second half of the test catches that wrap; the
            // first half catches the usual order, such as edge 1 before edge 2.
            const bool cont = (s < ms && kept[k].ps >= 1.0 - ms && (kept[k].pe + 1) % P->count == i) ||
                              (s >= 1.0 - ms && kept[k].ps < ms && (i + 1) % P->count == kept[k].pe);
            if (!cont)
                continue;
            same = true;
            // The two edges may disagree on whether the vertex touches Q's boundary. An edge of Q
            // is the more exact answer and replaces "inside".
            if (kept[k].qe < 0 && e >= 0) {
                kept[k].qe = e;
                kept[k].qs = t;
            } else if (kept[k].qe >= 0 && e >= 0 && !ax_adjacent(kept[k].qe, e, Q->count)) {
                return -2;
            }
        }
        // Only two passages are kept. The loop still runs on, so a later undecidable edge or
        // conflict can still turn the result negative.
        if (same || n == 2)
            continue;
        kept[n].pe = i;
        kept[n].ps = s;
        kept[n].qe = e;
        kept[n].qs = t;
        ++n;
    }
    if (n == 2 && kept[1].pe < kept[0].pe)
        std::swap(kept[0], kept[1]);
    if (n >= 1) {
        *pe1 = kept[0].pe;
        *ps1 = kept[0].ps;
        *qe1 = kept[0].qe;
        *qs1 = kept[0].qs;
    }
    if (n == 2) {
        *pe2 = kept[1].pe;
        *ps2 = kept[1].ps;
        *qe2 = kept[1].qe;
        *qs2 = kept[1].qs;
    }
    return n;
}

int aa_pgn_x_pgn_thru(const aa_pgn *P, const aa_pgn *Q, double *X1, int *p1, int *q1, double *X2,
                      int *p2, int *q2)
{
    const double ms = NUX_tol_machsqrt;
    for (int c = 0; c < 3; ++c)
        X1[c] = X2[c] = 0.0;
    *p1 = *q1 = *p2 = *q2 = -1;
    if (!aa_pgn_q_disks_over(P, Q, 0.00001))
        return 0;
    AxPass pp[2], qq[2];
    // The passages are sought in both directions, since an end of the meeting segment may come
    // from P's boundary in Q's face or from Q's boundary in P's face.
    const int nP = aa_pgn_bnd_x_pgn_thru(P, Q, &pp[0].pe, &pp[0].ps, &pp[0].qe, &pp[0].qs,
                                         &pp[1].pe, &pp[1].ps, &pp[1].qe, &pp[1].qs);
    if (nP < 0)
        return nP;
    const int nQ = aa_pgn_bnd_x_pgn_thru(Q, P, &qq[0].pe, &qq[0].ps, &qq[0].qe, &qq[0].qs,
                                         &qq[1].pe, &qq[1].ps, &qq[1].qe, &qq[1].qs);
    if (nQ < 0)
        return nQ;
    if (nP == 0 && nQ == 0)
        return 0;
    // Points of the passages; every point carries its P edge and Q edge.
    struct Pt {
        double X[3];
        int p, q;
    } pts[4];
    int n = 0;
    // P's passages fill the front of pts and Q's follow. The cases below rely on this order.
    for (int k = 0; k < nP; ++k) {
        double v[3], w[3];
        aag_vert(P, pp[k].pe, v);
        aag_vert(P, pp[k].pe + 1, w);
        aag_lerp(v, w, pp[k].ps, pts[n].X);
        pts[n].p = pp[k].pe;
        pts[n].q = pp[k].qe;
        ++n;
    }
    for (int k = 0; k < nQ; ++k) {
        double v[3], w[3];
        aag_vert(Q, qq[k].pe, v);
        aag_vert(Q, qq[k].pe + 1, w);
        aag_lerp(v, w, qq[k].ps, pts[n].X);
        // The roles are swapped for Q's passages: their own edge belongs to Q, and the edge they
        // hit, or -1, belongs to P.
        pts[n].p = qq[k].qe;
        pts[n].q = qq[k].pe;
        ++n;
    }
    auto out = [&](const Pt &a, const Pt &b) {
        std::memcpy(X1, a.X, sizeof a.X);
        std::memcpy(X2, b.X, sizeof b.X);
        *p1 = a.p;
        *q1 = a.q;
        *p2 = b.p;
        *q2 = b.q;
        // Ends closer than the tolerance are reported as one meeting point, though both outputs
        // are filled.
        return aag_dist(a.X, b.X) < ms ? 1 : 2;
    };
    if (nP + nQ == 1)
        return out(pts[0], pts[0]);
    // Exactly two passages remain here, both from the same polygon, and they are the two ends.
    if (nP == 0 || nQ == 0)
        return out(pts[0], pts[1]);
    if (nP == 1 && nQ == 1) {
        const Pt &a = pts[0], &b = pts[1];
        // Two passages that touch the same or neighbouring edges are taken as one contact seen
        // from both polygons, and P's point is used for it.
        const bool same = (a.q >= 0 && ax_adjacent(a.q, b.q, Q->count)) ||
                          (b.p >= 0 && ax_adjacent(b.p, a.p, P->count));
        if (same) {
            out(a, a);
            return 1;
        }
        return out(a, b);
    }
    if (nP == 2 && nQ == 2) {
        // Each P passage with its nearer Q passage.
        const bool straight = aag_dist(pts[0].X, pts[2].X) + aag_dist(pts[1].X, pts[3].X) <=
                              aag_dist(pts[0].X, pts[3].X) + aag_dist(pts[1].X, pts[2].X);
        const Pt &a = pts[0], &b = pts[1], &c = straight ? pts[2] : pts[3], &d = straight ? pts[3] : pts[2];
        Pt m1, m2;
        aag_lerp(a.X, c.X, 0.5, m1.X);
        aag_lerp(b.X, d.X, 0.5, m2.X);
        m1.p = a.p;
        m1.q = c.q;
        m2.p = b.p;
        m2.q = d.q;
        out(m1, m2);
        return 4;
    }
    // One passage on one side, two on the other: keep points on both
    // boundaries, merge the two nearest.
    int both = -1;
    for (int k = 0; k < 3; ++k)
        if (pts[k].p >= 0 && pts[k].q >= 0)
            both = k;
    // i and j become the nearest pair, which is merged into one end; o is the point left over and
    // forms the other end.
    int i = 0, j = 1, o = 2;
    double best = aag_dist(pts[0].X, pts[1].X);
    if (aag_dist(pts[0].X, pts[2].X) < best) {
        best = aag_dist(pts[0].X, pts[2].X);
        i = 0;
        j = 2;
        o = 1;
    }
    if (aag_dist(pts[1].X, pts[2].X) < best) {
        i = 1;
        j = 2;
        o = 0;
    }
    bool any_bnd = false;
    for (int k = 0; k < 3; ++k)
        any_bnd = any_bnd || (pts[k].p >= 0 && pts[k].q >= 0);
    Pt m;
    // A point lying on both boundaries is kept as it is, because averaging would move it off them.
    // Otherwise the midpoint is used and each edge comes from whichever point of the pair has one.
    if (both >= 0 && (both == i || both == j))
        m = pts[both];
    else {
        aag_lerp(pts[i].X, pts[j].X, 0.5, m.X);
        m.p = pts[i].p >= 0 ? pts[i].p : pts[j].p;
        m.q = pts[i].q >= 0 ? pts[i].q : pts[j].q;
    }
    const int r = out(m, pts[o]);
    return any_bnd ? r : 3;
}

int aa_pgn_x_pgn_extreme(const aa_pgn *P, const aa_pgn *Q, double *X1, int *p1, int *q1,
                         double *X2, int *p2, int *q2)
{
    const double ms = NUX_tol_machsqrt;
    for (int c = 0; c < 3; ++c)
        X1[c] = X2[c] = 0.0;
    *p1 = *q1 = *p2 = *q2 = -1;
    if (!P || !Q)
        return 0;
    int state = 0;
    // Collects distinct contacts. state counts them up to 3, where 3 means more than two; X1 and
    // X2 then keep the first two found, and the loops stop.
    auto add = [&](const double *X, int p, int q) {
        if (state == 0) {
            std::memcpy(X1, X, sizeof(double) * 3);
            *p1 = p;
            *q1 = q;
            state = 1;
        } else if (aag_dist(X, X1) > 10.0 * ms && (state == 1 || aag_dist(X, X2) > 10.0 * ms)) {
            if (state == 1) {
                std::memcpy(X2, X, sizeof(double) * 3);
                *p2 = p;
                *q2 = q;
                state = 2;
            } else {
                state = 3;
            }
        }
    };
    // Edge pairs are tried before vertices against faces. A contact found both ways thus keeps its
    // two edge numbers, because the later find is dropped as a repeat.
    for (int i = 0; i < P->count && state < 3; ++i)
        for (int j = 0; j < Q->count && state < 3; ++j) {
            double a0[3], a1[3], b0[3], b1[3], s1, s2, t1, t2, d1, d2, X[3];
            aag_vert(P, i, a0);
            aag_vert(P, i + 1, a1);
            aag_vert(Q, j, b0);
            aag_vert(Q, j + 1, b1);
            const int r = aa_x_seg_seg(a0, a1, b0, b1, &s1, &s2, &t1, &t2, &d1, &d2, ms, 3);
            if (r <= 0)
                continue;
            aag_lerp(a0, a1, s1, X);
            add(X, i, j);
            // An overlap contributes both of its ends, located along P's edge.
            if (r == 5) {
                aag_lerp(a0, a1, s2, X);
                add(X, i, j);
            }
        }
    for (int i = 0; i < P->count && state < 3; ++i) {
        double v[3];
        aag_vert(P, i, v);
        if (aa_pgn_q_pt_on(Q, v, 10.0 * ms))
            add(v, i, -1);
    }
    for (int j = 0; j < Q->count && state < 3; ++j) {
        double v[3];
        aag_vert(Q, j, v);
        if (aa_pgn_q_pt_on(P, v, ms))
            add(v, -1, j);
    }
    return state;
}

aa_sAxpB *aa_bld_sAxpB(int edge, double s, int qedge, double qs, const double *point, double dist,
                       int dim)
{
    aa_sAxpB *r = static_cast<aa_sAxpB *>(nux_al_mem(static_cast<int>(sizeof(aa_sAxpB))));
    std::memset(r, 0, sizeof *r);
    // A single record is a ring of one. This lets the release code unlink without looking for null
    // links.
    r->next = r->prev = r;
    r->edge = edge;
    r->s = s;
    r->qedge = qedge;
    r->qs = qs;
    if (point)
        aag_get(point, dim, r->point);
    r->dist = dist;
    r->dim = dim;
    return r;
}

// Unlinking a lone record changes nothing. If the record heads a ring, only *rec is cleared, so
// another pointer held to that head must be moved on beforehand.
void aa_db_sAxpB(aa_sAxpB **rec)
{
    if (!rec || !*rec)
        return;
    aa_sAxpB *r = *rec;
    // Unlink from a ring first.
    r->prev->next = r->next;
    r->next->prev = r->prev;
    void *p = r;
    nux_dal_mem(&p, static_cast<int>(sizeof(aa_sAxpB)));
    *rec = nullptr;
}

// Takes over rec unless an argument is refused by the first check: it is either linked into the
// ring or freed. The caller's pointer is not cleared, so it must not be used after a merge. n is
// the edge count of the polygon that owns the records and is needed for the wrap.
int aa_pgn_mrg_sAxpB(aa_sAxpB *rec, aa_sAxpB **ring, int n, double x)
{
    const double ms = NUX_tol_machsqrt;
    if (!rec || !ring || n < 1)
        return 0;
    if (*ring) {
        aa_sAxpB *o = *ring;
        do {
            if (aag_dist(o->point, rec->point) <= x) {
                // The points must agree within x and the places on the boundary must agree too, so
                // contacts that are near in space but on unrelated edges stay apart. With n = 4,
                // edge 3 at s = 1 is the same place as edge 0 at s = 0.
                const bool end_start = rec->s >= 1.0 - ms && o->s < ms && (rec->edge + 1) % n == o->edge;
                const bool same_edge = rec->edge == o->edge && std::fabs(rec->s - o->s) <= ms;
                const bool next_start = rec->s < ms && (o->edge + 1) % n == rec->edge;
                if (end_start || same_edge || next_start) {
                    // The stored record moves to the start of the next edge, so a vertex shared by
                    // two edges is held as parameter 0 of the later one and not as parameter 1 of
                    // the earlier.
                    if (next_start) {
                        o->edge = rec->edge;
                        o->s = rec->s;
                    }
                    // Contact with an edge of Q overrides what was stored; an inside contact never
                    // erases a known edge. The stored point and distance stay those of the first
                    // record.
                    if (rec->qedge >= 0) {
                        o->qedge = rec->qedge;
                        o->qs = rec->qs;
                    }
                    aa_db_sAxpB(&rec);
                    return 0;
                }
            }
            o = o->next;
        } while (o != *ring);
        // Inserted just before the head, which is the end of the ring. The head stays put and the
        // records keep the order in which they were found.
        rec->prev = (*ring)->prev;
        rec->next = *ring;
        (*ring)->prev->next = rec;
        (*ring)->prev = rec;
    } else {
        rec->next = rec->prev = rec;
        *ring = rec;
    }
    return 1;
}

int aa_pgn_sAxpB(const aa_pgn *P, const aa_pgn *Q, aa_sAxpB **ring, double x)
{
    if (!P || !Q || !ring)
        return 0;
    int made = 0;
    // Both polygons may stray from their mid planes, so the face test allows for both thicknesses
    // on top of x.
    const double xin = P->thickness + x + Q->thickness;
    for (int i = 0; i < P->count; ++i) {
        double v[2][3];
        aag_vert(P, i, v[0]);
        aag_vert(P, i + 1, v[1]);
        int ends = 0;
        // k is both the end's index and its parameter on the edge, 0 or 1. Each vertex is visited
        // twice, as the end of one edge and the start of the next, and the merge folds the two
        // records together.
        for (int k = 0; k < 2; ++k) {
            int e;
            double par;
            if (aa_pgn_q_pt_on_bnd(Q, v[k], &e, &par, x)) {
                double f[3], w0[3], w1[3], m[3];
                aag_vert(Q, e, w0);
                aag_vert(Q, e + 1, w1);
                aag_lerp(w0, w1, par, f);
                // The record's point lies halfway between the vertex and its foot on Q's edge,
                // while dist holds the full gap.
                aag_lerp(v[k], f, 0.5, m);
                made |= aa_pgn_mrg_sAxpB(aa_bld_sAxpB(i, k, e, par, m, aag_dist(v[k], f), 3), ring,
                                         P->count, x);
                ++ends;
                continue;
            }
            int idx;
            // Only vertices not already matched to Q's boundary get here, so these are recorded as
            // inside the face.
            if (aa_pgn_planar_classify_pt(Q, v[k], &idx, &par, xin) > 0) {
                double d = 0.0;
                if (Q->dim == 3) {
                    double q[3];
                    aag_sub(v[k], Q->centroid, q);
                    d = std::fabs(aag_dot(q, Q->normal));
                }
                made |= aa_pgn_mrg_sAxpB(aa_bld_sAxpB(i, k, -1, 0.0, v[k], d, 3), ring, P->count, x);
                ++ends;
            }
        }
        int produced = ends;
        if (ends < 2) {
            double t1, s1, t2, s2;
            int e1, e2;
            const int nb = aa_pgn_bnd_x_seg(Q, v[0], v[1], &t1, &e1, &s1, &t2, &e2, &s2, x);
            // A degenerate contact gives -1, in which case the loop does not run and nothing is
            // recorded.
            for (int k = 0; k < nb && k < 2; ++k) {
                const double s = k ? s2 : s1;
                double X[3];
                aag_lerp(v[0], v[1], s, X);
                made |= aa_pgn_mrg_sAxpB(aa_bld_sAxpB(i, s, k ? e2 : e1, k ? t2 : t1, X, 0.0, 3),
                                         ring, P->count, x);
                ++produced;
            }
        }
        // Last resort in 3D: the edge touched neither Q's boundary nor, at its ends, Q's face, but
        // it may still pierce the face in between.
        if (produced == 0 && P->dim == 3 && Q->dim == 3) {
            double s, t;
            int e;
            if (aa_pgn_x_seg_thru_prj(Q, v[0], v[1], &s, &e, &t) == 1) {
                double X[3];
                aag_lerp(v[0], v[1], s, X);
                made |= aa_pgn_mrg_sAxpB(aa_bld_sAxpB(i, s, -1, 0.0, X, 0.0, 3), ring, P->count, x);
            }
        }
    }
    return made ? 1 : 0;
}

int aa_pgn_x_pgn(const aa_pgn *P, const aa_pgn *Q, double *X1, int *p1, int *q1, double *X2,
                 int *p2, int *q2, aa_sAxpB **ringP, aa_sAxpB **ringQ, double x)
{
    const double ms = NUX_tol_machsqrt;
    // The ring arguments may be null, but the four index outputs are written without a check and
    // must be given.
    if (!P || !Q || P->count < 2 || P->dim != Q->dim || !X1 || !X2)
        return -1;
    for (int c = 0; c < 3; ++c)
        X1[c] = X2[c] = 0.0;
    *p1 = *q1 = *p2 = *q2 = -1;
    if (x < ms)
        x = ms;
    if (!aa_pgn_q_disks_over(P, Q, x))
        return 0;
    if (P->dim == 3) {
        double n[3];
        aag_cross(P->normal, Q->normal, n);
        // Faces that are not coplanar meet in a segment.
        double d[3];
        aag_sub(Q->centroid, P->centroid, d);
        // Coplanar needs parallel normals and also Q's centroid within x of P's plane. Parallel
        // faces 0.5 apart with x = 0.01 therefore take the branch for faces that are not coplanar.
        const bool coplanar = aag_len(n) <= ms && std::fabs(aag_dot(d, P->normal)) <= x;
        if (!coplanar) {
            const int r = aa_pgn_x_pgn_thru(P, Q, X1, p1, q1, X2, p2, q2);
            if (r == 2)
                return 2;
            // One point, unpaired passages and undecidable results are tried again through the
            // edge and vertex contacts, which reset and refill the outputs. If that finds no
            // contact or more than two, the boundary records below decide.
            if (r != 0) {
                const int e = aa_pgn_x_pgn_extreme(P, Q, X1, p1, q1, X2, p2, q2);
                if (e == 1 || e == 2)
                    return e;
            }
        }
    }
    if (ringP)
        aa_pgn_sAxpB(P, Q, ringP, x);
    if (ringQ)
        aa_pgn_sAxpB(Q, P, ringQ, x);
    // The rings themselves are checked, not what was added to them, so the caller must start them
    // as null pointers. The records made belong to the caller.
    return ((ringP && *ringP) || (ringQ && *ringQ)) ? 3 : 0;
}

} // extern "C"
